/*
 * Runs command lines through an OptionSet and compares what comes back: the outcome, the variables
 * bound to the options and the left-over arguments. The set writes through pointers to variables
 * its caller owns, so what they hold before parsing is the default. Two further tests look for
 * pieces of the usage text and check the rule that chooses between pictures and letters.
 */
#include "cmd/tmavina/options.h"

#include <gtest/gtest.h>

namespace tmavina::cmd {
namespace {

using Outcome = OptionSet::Outcome;

// Holds copies, because the variables the options write to are locals of parse() and end with it.
struct Parsed {
  Outcome outcome;
  std::string room;
  bool letters;
  std::vector<std::string> rest;
};

// Builds a new set and new defaults on every call, so no case sees values left by an earlier one.
Parsed parse(std::vector<std::string> args) {
  std::string room = "Místnost pc";
  bool letters = false;
  OptionSet set("server");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  set.Bool("bez-obrazku", &letters, "zvířátka jako písmena místo obrázků");
  auto r = set.Parse(args);
  // Filled in member order; room and letters are read only after Parse has had its chance to
  // change them.
  return {r.outcome, room, letters, r.rest};
}

TEST(Options, Syntax) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string room;
    bool letters;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, Outcome::Ok, "Místnost pc", false, {}},
      {{"-nazev", "Třída"}, Outcome::Ok, "Třída", false, {}},
      {{"--nazev=Třída 4.B"}, Outcome::Ok, "Třída 4.B", false, {}},
      {{"-nazev=", "x"}, Outcome::Ok, "", false, {"x"}},
      // Two words unquoted: the second is a left-over argument.
      {{"-nazev", "Třída", "4.B"}, Outcome::Ok, "Třída", false, {"4.B"}},
      {{"-bez-obrazku"}, Outcome::Ok, "Místnost pc", true, {}},
      {{"--bez-obrazku=false"}, Outcome::Ok, "Místnost pc", false, {}},
      // A boolean takes no separate value; parsing stops at the first non-option.
      {{"-bez-obrazku", "false", "-nazev", "X"},
       Outcome::Ok,
       "Místnost pc",
       true,
       {"false", "-nazev", "X"}},
      {{"--", "-nazev", "X"}, Outcome::Ok, "Místnost pc", false, {"-nazev", "X"}},
      {{"-", "-nazev", "X"}, Outcome::Ok, "Místnost pc", false, {"-", "-nazev", "X"}},
      {{"-h"}, Outcome::Help, "Místnost pc", false, {}},
      {{"--help"}, Outcome::Help, "Místnost pc", false, {}},
      {{"-port", "1"}, Outcome::Error, "Místnost pc", false, {}},
      {{"-naz", "X"}, Outcome::Error, "Místnost pc", false, {}},  // no abbreviations
      {{"-nazev"}, Outcome::Error, "Místnost pc", false, {}},
      {{"-bez-obrazku=maybe"}, Outcome::Error, "Místnost pc", false, {}},
      {{"---nazev", "X"}, Outcome::Error, "Místnost pc", false, {}},
  };
  for (const auto& c : cases) {
    // Brackets keep the argument boundaries visible: the two-word case prints as
    // [-nazev][Třída][4.B].
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    auto p = parse(c.args);
    EXPECT_EQ(p.outcome, c.outcome) << shown;
    // For Help and Error only the outcome is compared; the other values in those rows are
    // placeholders.
    if (c.outcome != Outcome::Ok) continue;
    EXPECT_EQ(p.room, c.room) << shown;
    EXPECT_EQ(p.letters, c.letters) << shown;
    EXPECT_EQ(p.rest, c.rest) << shown;
  }
}

TEST(Options, UsageListsEveryOptionWithHelpAndDefault) {
  std::string room = "Místnost pc";
  OptionSet set("server");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  // Nothing is parsed before this, so room still holds the default that the last check looks for.
  std::string u = set.Usage();
  EXPECT_NE(u.find("server"), std::string::npos);
  EXPECT_NE(u.find("-nazev"), std::string::npos);
  EXPECT_NE(u.find("jméno místnosti, které uvidí hráči"), std::string::npos);
  EXPECT_NE(u.find("Místnost pc"), std::string::npos);
}

TEST(Options, Pictures) {
  struct Case {
    bool letters;
    // Null and empty are separate cases: a null term still gives pictures, while a null or empty
    // wt gives letters.
    const char* term;
    const char* wt;
    bool want;
  } cases[] = {
      {false, "xterm-256color", "abc", true},
      {true, "xterm-256color", "abc", false},
      {false, "xterm-256color", nullptr, false},
      {false, "xterm-256color", "", false},
      {false, "linux", "abc", false},
      {false, nullptr, "abc", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pictures(c.letters, c.term, c.wt), c.want)
        << c.letters << " " << (c.term ? c.term : "-") << " " << (c.wt ? c.wt : "-");
  }
}

}  // namespace
}  // namespace tmavina::cmd
