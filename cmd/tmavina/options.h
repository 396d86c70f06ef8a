// Command-line option sets: "-name", "--name", "-name=value" or "-name value"; parsing stops at
// the first argument that is not an option, or after "--".
#pragma once

#include <string>
#include <vector>

namespace tmavina::cmd {

class OptionSet {
 public:
  explicit OptionSet(std::string name) : name_(std::move(name)) {}

  // Registers an option; the value is written to *target when the option is given.
  void Text(std::string name, std::string* target, std::string help);
  void Bool(std::string name, bool* target, std::string help);

  enum class Outcome { Ok, Help, Error };
  struct Result {
    Outcome outcome = Outcome::Ok;
    std::string error;              // a Czech line, for Outcome::Error
    std::vector<std::string> rest;  // arguments after the options
  };
  Result Parse(const std::vector<std::string>& args);

  // Options with their help texts and defaults.
  std::string Usage() const;

 private:
  struct Option {
    std::string name;
    bool isBool;
    std::string* text;
    bool* flag;
    std::string help;
    std::string def;
  };
  std::string name_;
  std::vector<Option> options_;

  Option* find(const std::string& name);
};

// Animals are drawn as pictures only inside Windows Terminal (WT_SESSION set), never on the Linux
// console, and never when letters were asked for.
bool Pictures(bool lettersAsked, const char* term, const char* wtSession);

}  // namespace tmavina::cmd
