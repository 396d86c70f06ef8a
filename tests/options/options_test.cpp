/*
 * Checks the way from a list of arguments to an exit status. Options are bound to local variables
 * that hold the defaults; Parse writes values through those pointers and returns the outcome, the
 * left-over arguments and the error text. Numbers and NoArguments then judge the left-overs and
 * can turn an Ok result into an Error, so they run after Parse and before the outcome is read.
 * Finish turns the result into no status, 0 or 2.
 */
#include "options/options.h"

#include <gtest/gtest.h>

namespace tmavina::options {
namespace {

using Outcome = OptionSet::Outcome;

struct Parsed {
  Outcome outcome;
  std::string room;
  bool letters;
  std::vector<std::string> rest;
};

// The set writes into the two locals, so they are copied into the result only after Parse has run.
// Fresh locals on each call keep one row's values out of the next.
Parsed parse(std::vector<std::string> args) {
  std::string room = "Místnost pc";
  bool letters = false;
  OptionSet set("tmavina server [volby]");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  set.Bool("bez-obrazku", &letters, "zvířátka jako písmena místo obrázků");
  auto r = set.Parse(args);
  return {r.outcome, room, letters, r.rest};
}

// An empty value after "=" is still a value: {"-nazev=", "x"} empties the room name and leaves "x"
// over. "--" ends the options and is swallowed, while a lone "-" ends them and stays among the
// left-overs.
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
    std::string shown;
    // Brackets keep empty arguments and word borders visible: the row above with an empty value
    // shows as [-nazev=][x].
    for (const auto& a : c.args) shown += "[" + a + "]";
    auto p = parse(c.args);
    EXPECT_EQ(p.outcome, c.outcome) << shown;
    // After help or a mistake the variables and left-overs are not compared, so those columns
    // promise nothing in such rows.
    if (c.outcome != Outcome::Ok) continue;
    EXPECT_EQ(p.room, c.room) << shown;
    EXPECT_EQ(p.letters, c.letters) << shown;
    EXPECT_EQ(p.rest, c.rest) << shown;
  }
}

TEST(Options, UsageListsEveryOptionWithHelpAndDefault) {
  std::string room = "Místnost pc";
  OptionSet set("tmavina server [volby]");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  std::string u = set.Usage();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(u.rfind("Použití: tmavina server [volby]\n", 0), 0u) << u;
  EXPECT_NE(u.find("-nazev"), std::string::npos);
  EXPECT_NE(u.find("jméno místnosti, které uvidí hráči"), std::string::npos);
  EXPECT_NE(u.find("Místnost pc"), std::string::npos);
  EXPECT_EQ(u.find("konec"), std::string::npos);

  // A long default moves to a line of its own, so the help stays within 80 columns; the footer
  // ends the usage.
  room = "Místnost " + std::string(40, 'x');
  OptionSet wide("tmavina server [volby]");
  wide.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  wide.Footer("Konzole: konec = vypnout");
  // The default is 9 + 40 = 49 characters, 61 with its brackets and quotes. Joined to the 34 of
  // the help by a space it would need 96 columns; on its own line it fits.
  EXPECT_EQ(wide.Usage(),
            "Použití: tmavina server [volby]\n"
            "  -nazev text\n"
            "    \tjméno místnosti, které uvidí hráči\n"
            "    \t(výchozí „" +
                room +
                "“)\n"
                "Konzole: konec = vypnout\n");
}

TEST(Options, IntTakesWholeNumbersOnly) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    int want;
  } cases[] = {
      {{}, true, 15},
      {{"-sekund", "5"}, true, 5},
      {{"--sekund=-3"}, true, -3},
      {{"-sekund", "x"}, false, 15},
      {{"-sekund=5s"}, false, 15},
      {{"-sekund", ""}, false, 15},
      {{"-sekund=1.5"}, false, 15},
      {{"-sekund"}, false, 15},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so a 15 after a failed parse shows that the bad value never reached
    // the variable: "5s" must not leave a 5 behind.
    int seconds = 15;
    OptionSet set("load_bench [volby]");
    set.Int("sekund", &seconds, "jak dlouho měřit", "S");
    auto r = set.Parse(c.args);
    std::string shown = c.args.empty() ? "(nic)" : c.args[0];
    EXPECT_EQ(r.outcome, c.ok ? Outcome::Ok : Outcome::Error) << shown;
    EXPECT_EQ(seconds, c.want) << shown;
    if (!c.ok) {
      EXPECT_NE(r.error.find("-sekund"), std::string::npos) << r.error;
    }
  }
}

TEST(Options, NumbersOrNothingAfterTheOptions) {
  int seconds = 15;
  OptionSet set("crowd_bench [volby] [POČET_HRÁČŮ ...]");
  set.Int("sekund", &seconds, "jak dlouho měřit", "S");
  auto r = set.Parse({"-sekund", "3", "32", "128"});
  EXPECT_EQ(Numbers(r, 5), (std::vector<int>{32, 128}));
  EXPECT_EQ(r.outcome, Outcome::Ok);
  // In each list the second entry is the offender that the error must quote: 4 is below the 5
  // passed in, "x" is no number, and "-sekund" after a plain argument is no longer read as an
  // option.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"32", "4"}, {"32", "x"}, {"32", "-sekund", "3"}}) {
    r = set.Parse(bad);
    EXPECT_TRUE(Numbers(r, 5).empty());
    EXPECT_EQ(r.outcome, Outcome::Error) << bad[1];
    EXPECT_NE(r.error.find("„" + bad[1] + "“"), std::string::npos) << r.error;
  }
  // A request for help must survive the check: the list is empty, but the outcome stays Help.
  r = set.Parse({"-h", "32"});
  EXPECT_TRUE(Numbers(r, 5).empty());
  EXPECT_EQ(r.outcome, Outcome::Help);

  // A program that takes none.
  r = set.Parse({"-sekund", "3"});
  NoArguments(r);
  EXPECT_EQ(r.outcome, Outcome::Ok);
  r = set.Parse({"-sekund", "3", "navíc"});
  NoArguments(r);
  EXPECT_EQ(r.outcome, Outcome::Error);
  EXPECT_NE(r.error.find("„navíc“"), std::string::npos) << r.error;
}

TEST(Options, FinishGivesTheStatusAndPrintsOnlyForHelpOrAMistake) {
  std::string room;
  OptionSet set("tmavina server [volby]");
  set.Text("nazev", &room, "jméno místnosti");
  std::FILE* help = std::tmpfile();
  // Written past the C library's buffer, straight to the descriptor: its end says how much.
  const auto written = [help] {
    // This is the size of the whole file, not of the last write. The counts below therefore add
    // up: nothing, one usage text, and still one after the mistake.
    std::fseek(help, 0, SEEK_END);
    return std::ftell(help);
  };
  // No status means the program should carry on.
  EXPECT_EQ(Finish(set, set.Parse({"-nazev", "X"}), fileno(help)), std::nullopt);
  EXPECT_EQ(written(), 0L);
  EXPECT_EQ(Finish(set, set.Parse({"-h"}), fileno(help)), 0);
  EXPECT_EQ(written(), static_cast<long>(set.Usage().size()));
  EXPECT_EQ(Finish(set, set.Parse({"-x"}), fileno(help)), 2);
  EXPECT_EQ(written(), static_cast<long>(set.Usage().size())) << "mistakes go to stderr";
  std::fclose(help);
}

}  // namespace
}  // namespace tmavina::options
