// The bot's command line, its path finding and its measuring, without a server.
#include "tools/bot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace tmavina::bot {
namespace {

using namespace std::chrono_literals;

// The arguments are taken by value, so the strings that argv points into live until ParseArgs
// returns.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tmavina-bot");
  std::vector<char*> argv;
  // Pointers are taken only once the program name is in place, since inserting at the front moves
  // the strings. The closing null is left out of the count, as in a real main.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseArgs(static_cast<int>(args.size()), argv.data());
}

TEST(BotArgs, AcceptsBothDashesAndBothValueForms) {
  Parsed d = parse({});
  ASSERT_TRUE(d.Opts);
  EXPECT_EQ(d.Opts->Addr, "127.0.0.1");
  EXPECT_EQ(d.Opts->Count, 1);
  EXPECT_EQ(d.Opts->Prefix, "Bot");
  EXPECT_EQ(d.Opts->Animal, "");

  // One command line mixes all four spellings: one dash or two, each with the value as the next
  // argument or after an equals sign.
  Parsed p = parse({"-adresa", "sklep:5000", "--pocet=12", "-jmeno=Robot", "--zvire", "liska"});
  ASSERT_TRUE(p.Opts) << p.Err;
  EXPECT_EQ(p.Opts->Addr, "sklep:5000");
  EXPECT_EQ(p.Opts->Count, 12);
  EXPECT_EQ(p.Opts->Prefix, "Robot");
  EXPECT_EQ(p.Opts->Animal, "liska");
}

TEST(BotArgs, MistakesExitWithTwoAndHelpWithZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // in the error output, or in the output for help
  };
  // A message names the option with one dash and without its value, so --rychle=3 is reported as
  // -rychle.
  for (const Case& k : std::vector<Case>{
           {{"-h"}, 0, "Použití:"},
           {{"--help"}, 0, "-zvire KLÍČ"},
           {{"-verze"}, 0, "tmavina 1.0.0\n"},
           {{"-rychle"}, 2, "neznámá volba: -rychle"},
           {{"--rychle=3"}, 2, "neznámá volba: -rychle"},
           {{"-poc", "3"}, 2, "neznámá volba: -poc"},  // no abbreviations
           {{"-pocet"}, 2, "potřebuje hodnotu"},
           {{"-pocet", "0"}, 2, "od 1 do"},
           {{"-pocet", "3x"}, 2, "„3x“"},
           {{"-pocet=-2"}, 2, "od 1 do"},
           {{"-zvire", "kocka"}, 2, "neznámé zvíře „kocka“"},
           {{"-zvire", "Liska"}, 2, "neznámé zvíře"},
           {{"-adresa="}, 2, "prázdná"},
           {{"navic"}, 2, "nečekaný argument „navic“"},
       }) {
    Parsed p = parse(k.args);
    std::string what = k.args[0];
    EXPECT_FALSE(p.Opts) << what;
    EXPECT_EQ(p.Status, k.status) << what;
    const std::string& text = k.status == 0 ? p.Out : p.Err;
    EXPECT_NE(text.find(k.says), std::string::npos) << what << ": " << text;
    if (k.status == 2) {
      EXPECT_NE(p.Err.find("Použití:"), std::string::npos) << what;
    }
  }
}

// A mirror of a map drawn as text: '#' rock, '.' open, ':' soil; the bot is player 1.
class Walk : public ::testing::Test {
 protected:
  client::View c;
  Brain brain;
  // Time moves only when a test advances it, so plan renewal does not depend on how fast the test
  // runs.
  client::Time now = std::chrono::steady_clock::time_point(1h);

  // Cells are stored row by row, and the width comes from the first row, so rows must be non-empty
  // and equally long. Players already placed stay where they are.
  void map(const std::vector<std::string>& rows) {
    c.ID = 1;
    c.Phase = client::Phase::Game;
    c.W = static_cast<std::int64_t>(rows[0].size());
    c.H = static_cast<std::int64_t>(rows.size());
    c.Cells.clear();
    for (const std::string& r : rows) {
      for (char ch : r)
        c.Cells.push_back(ch == '#' ? proto::Rock : ch == '.' ? proto::Open : proto::Soil);
    }
  }
  // Replaces the player's whole entry, so a second call with the same id moves that player.
  void put(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t group,
           bool online = true) {
    c.Pos[id] = {.ID = id, .X = x, .Y = y, .Group = group, .Online = online};
  }
  // Follows the bot's keys as the server would, up to n steps; the cells it stood on.
  std::vector<std::pair<std::int64_t, std::int64_t>> follow(int n) {
    std::vector<std::pair<std::int64_t, std::int64_t>> trail;
    for (int i = 0; i < n; ++i) {
      std::string d = brain.Next(c, now);
      now += 50ms;
      if (d.empty()) break;
      const proto::Dir* dir = proto::DirByKey(d);
      // A reference into the mirror: the step taken here is what the brain sees on its next call.
      proto::Position& me = c.Pos[1];
      EXPECT_NE(c.At(me.X + dir->DX, me.Y + dir->DY), proto::Rock) << "walked into rock";
      me.X += dir->DX;
      me.Y += dir->DY;
      trail.emplace_back(me.X, me.Y);
    }
    return trail;
  }
};

TEST_F(Walk, GoesAroundRockButThroughSoil) {
  for (char wall : {'#', ':'}) {
    map({
        "############",
        std::string("#....") + wall + ".....#",
        std::string("#....") + wall + ".....#",
        "#..........#",
        "############",
    });
    // A fresh brain, so no plan made around the rock carries over to the soil map.
    brain = Brain();
    put(1, 1, 1, 1);
    put(2, 10, 1, 2);
    auto trail = follow(40);
    ASSERT_FALSE(trail.empty()) << wall;
    auto [x, y] = trail.back();
    // The bot may stop up to four cells short: from (6, 1) to (10, 1) is exactly 4.
    EXPECT_LE(std::hypot(double(10 - x), double(1 - y)), 4.0) << wall;
    bool straight = std::all_of(trail.begin(), trail.end(), [](auto p) { return p.second == 1; });
    EXPECT_EQ(straight, wall == ':') << "soil is dug through, rock walked around";
    EXPECT_EQ(brain.Next(c, now), "") << "close enough: stands";
  }
}

TEST_F(Walk, IgnoresItsGroupAndOfflinePlayers) {
  map({"############", "#..........#", "############"});
  put(1, 1, 1, 1);
  put(2, 10, 1, 1);
  put(3, 9, 1, 3, false);
  EXPECT_EQ(brain.Next(c, now), "");
  // Five columns away, so the bot still has a reason to walk.
  put(4, 6, 1, 4);
  EXPECT_EQ(brain.Next(c, now), "r");
  c.Phase = client::Phase::End;
  EXPECT_EQ(brain.Next(c, now), "");
}

TEST_F(Walk, UnreachableStrangerIsApproachedAsFarAsTheRockAllows) {
  map({
      "############",
      "#....#.....#",
      "#....#.....#",
      "############",
  });
  put(1, 1, 2, 1);
  put(2, 10, 1, 2);
  auto trail = follow(50);
  ASSERT_FALSE(trail.empty());
  // Column 5 is solid rock, so column 4 is the limit. There row 1 is 6 from the stranger and row 2
  // about 6.08, hence (4, 1).
  EXPECT_EQ(trail.back(), (std::pair<std::int64_t, std::int64_t>{4, 1}));
}

TEST_F(Walk, FollowsAStrangerThatMoves) {
  std::vector<std::string> rows(20, std::string(40, ':'));
  map(rows);
  put(1, 2, 10, 1);
  put(2, 37, 10, 2);
  // Ten steps of 50 ms take half a second, so the bot is already under way on a plan when its
  // target moves.
  follow(10);
  c.Pos[2].Y = 2;  // it wanders off; the plan is renewed within half a second
  auto trail = follow(60);
  ASSERT_FALSE(trail.empty());
  auto [x, y] = trail.back();
  EXPECT_LE(std::hypot(double(37 - x), double(2 - y)), 4.0);
}

TEST_F(Walk, StrangersOffTheMapAreNotWalkedTo) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  map({"##########", "#........#", "##########"});
  put(1, 1, 1, 1);
  // The extremes would overflow a plain subtraction of coordinates. With a width of 10, (-9, 1)
  // would give the flat index 1 * 10 - 9 = 1, which lies inside the cells, so each coordinate has
  // to be checked by itself.
  for (auto [x, y] : {std::pair{max, max}, {min, min}, {min, 1}, {1, max}, {-9, 1}}) {
    put(2, x, y, 2);
    EXPECT_EQ(brain.Next(c, now), "") << x << "," << y;
    // Longer than the half second a plan may last, so each position is judged anew.
    now += 1s;
  }
  put(3, 8, 1, 3);  // one on the map is still sought
  EXPECT_EQ(brain.Next(c, now), "r");
  put(1, max, min, 1);  // and a bot placed off the map stands still
  EXPECT_EQ(brain.Next(c, now), "");
}

TEST(Measure, PercentilesByNearestRank) {
  EXPECT_EQ(Percentiles({}).Median, 0);
  std::vector<double> v;
  // Added in descending order, so the result cannot rely on sorted input.
  for (int i = 100; i >= 1; --i) v.push_back(i);
  Spread s = Percentiles(v);
  EXPECT_EQ(s.Median, 50);
  EXPECT_EQ(s.P99, 99);
  v.push_back(1000);
  // With 101 values the rank is 99.99 rounded up to 100, which is still the value 100; the outlier
  // at rank 101 is not reached.
  EXPECT_EQ(Percentiles(v).P99, 100);
  EXPECT_EQ(Percentiles({7}).P99, 7);

  EXPECT_EQ(Percentiles(v).Count, 101);

  Histogram h;
  // Each sample lies halfway between two tenths. The median has rank 51, so 50.95 is expected, and
  // the tolerance lets the histogram be off by half a tenth plus rounding.
  for (double x : v) h.Add(x - 0.05);
  EXPECT_EQ(h.Count(), 101);
  EXPECT_NEAR(h.Get().Median, 51 - 0.05, 0.051);
  EXPECT_NEAR(h.Get().P99, 100 - 0.05, 0.051);
  // A value far beyond the others must still be counted, not dropped.
  h.Add(1e9);
  EXPECT_EQ(h.Count(), 102);
  EXPECT_EQ(h.Get().Count, 102);
}

TEST(Measure, LineShowsNoGapWithoutTicks) {
  // Gap is left at its default, and the line shows a dash for it even though ticks were counted.
  Report r{.Ticks = 40, .Steps = 7, .Meetings = 1, .Ends = 0, .Lost = 2};
  EXPECT_EQ(Line(r),
            "ticky 40 · mezera mezi ticky – · kroky 7 · setkání 1 · konce kol 0 · "
            "ztracená spojení 2");
  // Median, 99th percentile and count, in that order; 50.04 is printed with one decimal as 50.0.
  r.Gap = {50.04, 61.5, 3};
  EXPECT_NE(Line(r).find("mezera mezi ticky medián 50.0 ms, p99 61.5 ms ·"), std::string::npos);
}

}  // namespace
}  // namespace tmavina::bot
