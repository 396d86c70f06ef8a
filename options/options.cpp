/*
 * Parses a command line into variables the caller has registered, and builds the usage text from
 * the same registrations. Text, Int and Bool keep a pointer to the target and record its current
 * value as the default, so they must run before Parse, which writes through those pointers. The
 * Result then passes through NoArguments or Numbers, which act on an Ok outcome and may turn it
 * into an error, and Finish maps it to output and an exit status.
 */
#include "options/options.h"

#include <charconv>

#include "sys/sys.h"

namespace tmavina::options {

// The default is read from *target at registration, so the caller sets it beforehand; an empty
// text shows none. The target must live until Parse is done.
void OptionSet::Text(std::string name, std::string* target, std::string help, std::string value) {
  std::string def = target->empty() ? "" : "„" + *target + "“";
  options.push_back({std::move(name), target, std::move(help), std::move(value), std::move(def)});
}

void OptionSet::Int(std::string name, int* target, std::string help, std::string value) {
  options.push_back(
      {std::move(name), target, std::move(help), std::move(value), std::to_string(*target)});
}

void OptionSet::Bool(std::string name, bool* target, std::string help) {
  // A flag has no value name, and a default of false is not shown in the usage.
  options.push_back({std::move(name), target, std::move(help), "", *target ? "true" : ""});
}

// The pointer leads into the options vector, so a later registration may invalidate it. Of two
// options with one name, the earlier is found.
OptionSet::Option* OptionSet::find(const std::string& name) {
  for (auto& o : options) {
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

bool parseInt(const std::string& v, int& out) {
  int n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be consumed: "12x" stops early and fails, as do "+5" and an empty string.
  // out keeps its value on failure.
  if (ec != std::errc() || end != v.data() + v.size()) return false;
  out = n;
  return true;
}

}  // namespace

OptionSet::Result OptionSet::Parse(const std::vector<std::string>& args) {
  Result r;
  auto fail = [&](std::string error) {
    r.outcome = Outcome::Error;
    r.error = std::move(error);
    return r;
  };
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" or an empty string counts as an ordinary argument and ends the options.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++i;
      break;
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("chybný zápis volby: " + arg);
    ++i;
    bool hasValue = false;
    std::string value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    Option* o = find(name);
    if (!o) {
      // Looked at after find, so a program may register its own "h" or "help".
      if (name == "h" || name == "help") {
        r.outcome = Outcome::Help;
        return r;
      }
      return fail("neznámá volba: -" + name);
    }
    // A flag takes a value after "=" but not from the next argument: "-x false" sets x and leaves
    // "false" in rest.
    if (bool* const* flag = std::get_if<bool*>(&o->target)) {
      bool v = true;
      if (hasValue && !parseBool(value, v)) {
        return fail("chybná hodnota „" + value + "“ volby -" + name + " (čekám true nebo false)");
      }
      **flag = v;
      continue;
    }
    if (!hasValue) {
      if (i >= args.size()) return fail("volba -" + name + " potřebuje hodnotu");
      // The next argument is taken whatever it looks like, so "-n -5" gives n the value -5.
      value = args[i++];
    }
    if (int* const* number = std::get_if<int*>(&o->target)) {
      if (!parseInt(value, **number)) {
        return fail("chybná hodnota „" + value + "“ volby -" + name + " (čekám celé číslo)");
      }
      continue;
    }
    *std::get<std::string*>(o->target) = value;
  }
  r.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return r;
}

const char* Version() {
  return TMAVINA_VERSION;
}

void VersionOption(OptionSet& set, bool* asked) {
  set.Bool("verze", asked, "vypíše verzi programu");
}

std::string VersionLine() {
  return std::string("tmavina ") + Version() + "\n";
}

std::string OptionSet::Usage() const {
  // Help lines start at the first tab stop.
  constexpr std::size_t indent = 8, columns = 80;
  // Counts code points by skipping UTF-8 continuation bytes, so "č", two bytes long, counts as one
  // column.
  auto count = [](const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xc0) != 0x80;
    return n;
  };
  std::string u = "Použití: " + synopsis + "\n";
  for (const auto& o : options) {
    u += "  -" + o.name + (o.value.empty() ? "" : " " + o.value) + "\n    \t" + o.help;
    if (!o.def.empty()) {
      std::string def = "(výchozí " + o.def + ")";
      // A help text of 50 and a default of 21 make 8 + 50 + 1 + 21 = 80 and share the line; one
      // more character moves the default down.
      if (indent + count(o.help) + 1 + count(def) <= columns) {
        u += " " + def;
      } else {
        u += "\n    \t" + def;
      }
    }
    u += "\n";
  }
  if (!footer.empty()) {
    u += footer;
    if (footer.back() != '\n') u += "\n";
  }
  return u;
}

void NoArguments(OptionSet::Result& r) {
  if (r.outcome != OptionSet::Outcome::Ok || r.rest.empty()) return;
  r.outcome = OptionSet::Outcome::Error;
  r.error = "nečekaný argument „" + r.rest[0] + "“";
}

std::vector<int> Numbers(OptionSet::Result& r, int min) {
  std::vector<int> out;
  if (r.outcome != OptionSet::Outcome::Ok) return out;
  for (const std::string& a : r.rest) {
    int n = 0;
    if (!parseInt(a, n) || n < min) {
      r.outcome = OptionSet::Outcome::Error;
      r.error = "„" + a + "“ není celé číslo od " + std::to_string(min);
      // Numbers read before the bad argument are dropped too.
      return {};
    }
    out.push_back(n);
  }
  return out;
}

std::optional<int> Finish(const OptionSet& set, const OptionSet::Result& r, int help) {
  switch (r.outcome) {
    case OptionSet::Outcome::Ok:
      return std::nullopt;
    case OptionSet::Outcome::Help:
      sys::WriteAll(help, set.Usage());
      return 0;
    case OptionSet::Outcome::Error:
      sys::WriteAll(sys::StandardError, r.error + "\n" + set.Usage());
      return 2;
  }
  return 2;
}

}  // namespace tmavina::options
