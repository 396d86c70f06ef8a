/*
 * Turns a command line into values in the caller's own variables. Options are registered first,
 * each with a pointer to its target; parsing then writes through those pointers argument by
 * argument, and the usage text is built from the same list. Values written before an error stay
 * written, so the outcome has to be checked before the targets are used. The choice between
 * pictures and letters stands apart and touches no option.
 */
#include "cmd/tmavina/options.h"

namespace tmavina::cmd {

void OptionSet::Text(std::string name, std::string* target, std::string help) {
  options_.push_back({std::move(name), false, target, nullptr, std::move(help), *target});
}

void OptionSet::Bool(std::string name, bool* target, std::string help) {
  options_.push_back(
      {std::move(name), true, nullptr, target, std::move(help), *target ? "true" : "false"});
}

// The first option registered under a name wins. The pointer goes into options_, so it holds only
// until the next registration.
OptionSet::Option* OptionSet::find(const std::string& name) {
  for (auto& o : options_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

namespace {

bool parseBool(const std::string& v, bool& out) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) return out = true, true;
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) return out = false, true;
  }
  return false;
}

}  // namespace

OptionSet::Result OptionSet::Parse(const std::vector<std::string>& args) {
  Result r;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" is no option: it ends the parsing and stays in rest.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++i;
      break;
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      r.outcome = Outcome::Error;
      r.error = "chybný zápis volby: " + arg;
      return r;
    }
    ++i;
    bool hasValue = false;
    std::string value;
    // Split at the first "=" only: "-nazev=a=b" gives the name "nazev" and the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    Option* o = find(name);
    if (!o) {
      if (name == "h" || name == "help") {
        r.outcome = Outcome::Help;
        return r;
      }
      r.outcome = Outcome::Error;
      r.error = "neznámá volba: -" + name;
      return r;
    }
    if (o->isBool) {
      // A flag never takes the next argument: in "-x false" the word false ends the options.
      bool v = true;
      if (hasValue && !parseBool(value, v)) {
        r.outcome = Outcome::Error;
        r.error = "chybná hodnota „" + value + "“ volby -" + name + " (čekám true nebo false)";
        return r;
      }
      *o->flag = v;
      continue;
    }
    if (!hasValue) {
      if (i >= args.size()) {
        r.outcome = Outcome::Error;
        r.error = "volba -" + name + " potřebuje hodnotu";
        return r;
      }
      // Taken whatever it looks like, even "--" or another option's name.
      value = args[i++];
    }
    *o->text = value;
  }
  r.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return r;
}

std::string OptionSet::Usage() const {
  std::string u = "Použití " + name_ + ":\n";
  for (const auto& o : options_) {
    u += "  -" + o.name + (o.isBool ? "" : " text") + "\n    \t" + o.help;
    if (o.isBool) {
      if (o.def == "true") u += " (výchozí true)";
    } else if (!o.def.empty()) {
      u += " (výchozí „" + o.def + "“)";
    }
    u += "\n";
  }
  return u;
}

bool Pictures(bool lettersAsked, const char* term, const char* wtSession) {
  if (lettersAsked) return false;
  if (term && std::string(term) == "linux") return false;
  return wtSession && *wtSession;
}

}  // namespace tmavina::cmd
