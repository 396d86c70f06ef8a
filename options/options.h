// The command line of every executable: "-name", "--name", "-name=value" or "-name value";
// parsing stops at the first argument that is not an option, or after "--". Unlike
// getopt_long_only it takes no abbreviations, and it speaks Czech.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tmavina::options {

class OptionSet {
 public:
  // synopsis: the program and its arguments as the usage's first line shows them; it may go on
  // with lines that say what the program does.
  explicit OptionSet(std::string synopsis) : synopsis(std::move(synopsis)) {}

  // Registers an option; the value is written to *target when the option is given. value names
  // the value in the usage.
  void Text(std::string name, std::string* target, std::string help, std::string value = "text");
  void Int(std::string name, int* target, std::string help, std::string value = "číslo");
  void Bool(std::string name, bool* target, std::string help);

  enum class Outcome { Ok, Help, Error };
  struct Result {
    Outcome outcome = Outcome::Ok;
    std::string error;              // a Czech line, for Outcome::Error
    std::vector<std::string> rest;  // arguments after the options
  };
  Result Parse(const std::vector<std::string>& args);

  // Lines the usage ends with, after the options: where to go next.
  void Footer(std::string lines) { footer = std::move(lines); }

  // "Použití: " and the synopsis, then every option with its help text and default, then the
  // footer. A default that would take a help line past 80 columns goes on a line of its own.
  std::string Usage() const;

 private:
  struct Option {
    std::string name;
    std::variant<std::string*, int*, bool*> target;  // what the option writes, and so its kind
    std::string help;
    std::string value;
    std::string def;  // as the usage shows it; empty: none
  };
  std::string synopsis;
  std::string footer;
  std::vector<Option> options;

  Option* find(const std::string& name);
};

// The program's version, as the project gives it ("1.0.0").
const char* Version();

// Adds the option "verze" to set: on it, *asked says to print VersionLine() and end with 0.
void VersionOption(OptionSet& set, bool* asked);
// "tmavina 1.0.0" and a line feed.
std::string VersionLine();

// A program that takes no arguments after its options: any turns r into an error that names it.
void NoArguments(OptionSet::Result& r);

// The arguments after the options as whole numbers of at least min. Any other turns r into an
// error that names it; nothing is taken from a result that is not Ok.
std::vector<int> Numbers(OptionSet::Result& r, int min);

// What main does with a result that is not Ok: the usage on the descriptor help for -h, or the
// error and the usage on standard error for a mistake; then the status to exit with (0 or 2).
// Nothing for Ok.
std::optional<int> Finish(const OptionSet& set, const OptionSet::Result& r, int help = 2);

}  // namespace tmavina::options
