// The questions the screens ask, on a mirror filled by hand.
#include <gtest/gtest.h>

#include "tests/support/client.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;

// The defaults describe an online player without points, so a case spells out only what it tests.
proto::Position pos(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t group,
                    bool online = true, std::int64_t score = 0) {
  return {.ID = id, .X = x, .Y = y, .Group = group, .Score = score, .Online = online};
}

// The view is filled directly, with no connection. The clock is declared before the view because
// members are initialised in that order and the view takes it.
class Queries : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  View c{clock};

  // Player 1 is "me", but has no position until a test places one.
  void SetUp() override { c.ID = 1; }
  // Replaces every position, so nothing leaks from one case into the next.
  void place(std::vector<proto::Position> list) {
    c.Pos.clear();
    for (const proto::Position& p : list) c.Pos[p.ID] = p;
  }
};

TEST(Arrow, PointsAlongTheVectorOnScreen) {
  struct Case {
    std::int64_t dx, dy;
    const char* want;
  };
  // Y grows downwards, and the nearest of eight directions wins: (2, 1) lies about 27° below the
  // horizontal, past the 22.5° boundary, so it is diagonal, while (3, 1) at about 18° is still
  // "→". A zero vector also gives "→".
  for (Case k : {Case{1, 0, "→"},
                 {0, 1, "↓"},
                 {-1, 0, "←"},
                 {0, -1, "↑"},
                 {3, 3, "↘"},
                 {-2, -2, "↖"},
                 {2, 1, "↘"},
                 {3, 1, "→"},
                 {-3, 3, "↙"},
                 {5, -5, "↗"},
                 {0, 0, "→"},
                 {-7, -1, "←"}}) {
    EXPECT_EQ(Arrow(k.dx, k.dy), k.want) << k.dx << "," << k.dy;
  }
}

TEST_F(Queries, RadarNamesTheDistanceToTheNearestOnlineStranger) {
  struct Case {
    const char* what;
    std::vector<proto::Position> others;
    RadarReading want;
  };
  // Distances are straight lines: (10, 1) is √101, about 10.05, and (27, 36) is exactly 45. The
  // edges 10 and 28 belong to the warmer reading, and past 28 the arrow is empty. In the last case
  // the offline player 4 and group-mate 5 are closer, yet player 3 at 20 decides.
  std::vector<Case> cases = {
      {"nobody else", {}, {}},
      {"all in my group", {pos(2, 1, 1, 1), pos(3, 90, 0, 1)}, {}},
      {"only offline strangers", {pos(2, 1, 0, 2, false)}, {}},
      {"exactly 10", {pos(2, 10, 0, 2)}, {"HORKO!!!", 5, "→"}},
      {"10.05", {pos(2, 10, 1, 2)}, {"Horko!", 4, "→"}},
      {"16", {pos(2, 0, -16, 2)}, {"Horko!", 4, "↑"}},
      {"28", {pos(2, -28, 0, 2)}, {"Teplo", 3, "←"}},
      {"28.02", {pos(2, -28, 1, 2)}, {"Vlažno", 2, ""}},
      {"45", {pos(2, 27, 36, 2)}, {"Vlažno", 2, ""}},
      {"exactly 70", {pos(2, 42, 56, 2)}, {"Zima", 1, ""}},
      {"beyond 70", {pos(2, 71, 0, 2)}, {"Mráz", 0, ""}},
      {"nearest of several",
       {pos(2, 60, 0, 2), pos(3, 0, 20, 3), pos(4, 1, 1, 4, false), pos(5, 2, 2, 1)},
       {"Teplo", 3, "↓"}},
  };
  for (const Case& k : cases) {
    std::vector<proto::Position> all = k.others;
    // With me at the origin, the others' coordinates are the vector itself.
    all.push_back(pos(1, 0, 0, 1));
    place(all);
    EXPECT_EQ(c.Radar(), k.want) << k.what;
  }
  place({pos(2, 3, 0, 2)});
  EXPECT_EQ(c.Radar(), RadarReading{}) << "own position unknown";
}

TEST_F(Queries, SeesByGroupDistanceAndPresence) {
  struct Case {
    const char* what;
    proto::Position p;
    int want;
  };
  // Measured from (10, 10), so (13, 14) is 5 away. Presence matters only for strangers beyond 4.
  for (Case k : {Case{"stranger at 4, offline", pos(2, 14, 10, 2, false), 2},
                 {"stranger at 4, online", pos(2, 10, 6, 2), 2},
                 {"stranger at 5, online", pos(2, 13, 14, 2), 1},
                 {"stranger at 5, offline", pos(2, 13, 14, 2, false), 0},
                 {"stranger at 12", pos(2, 22, 10, 2), 1},
                 {"stranger at 13", pos(2, 10, 23, 2), 0},
                 {"group-mate far away", pos(2, 90, 90, 1, false), 2},
                 {"myself", pos(1, 10, 10, 1), 2}}) {
    place({pos(1, 10, 10, 1), k.p});
    EXPECT_EQ(c.Sees(k.p), k.want) << k.what;
  }
  // Without my own entry there is no group to compare, so even group 1 gives 0.
  place({});
  EXPECT_EQ(c.Sees(pos(2, 10, 10, 1)), 0) << "own position unknown";
}

TEST_F(Queries, GroupCountsOnlineMembersAndOnlinePlayers) {
  // Group 7 has players 1 and 2 online, 5 being offline; online in all are 1 to 4.
  place(
      {pos(1, 0, 0, 7), pos(2, 5, 5, 7), pos(3, 9, 9, 3), pos(4, 1, 1, 4), pos(5, 2, 2, 7, false)});
  EXPECT_EQ(c.Group(), (std::pair{2, 4}));
  c.Pos[1].Online = false;
  EXPECT_EQ(c.Group(), (std::pair{1, 3}));
  // The first count needs my entry to know the group; the second does not.
  c.Pos.erase(1);
  EXPECT_EQ(c.Group(), (std::pair{0, 3}));
}

TEST_F(Queries, ScoresAreBestFirstWithLiveScores) {
  c.Players = {{.ID = 1, .Name = "A", .Score = 3},
               {.ID = 2, .Name = "B", .Score = 5},
               {.ID = 3, .Name = "C", .Score = 3}};
  std::vector<proto::PlayerInfo> before = c.Players;
  auto names = [](const std::vector<proto::PlayerInfo>& ps) {
    std::string s;
    for (const auto& p : ps) s += p.Name + std::to_string(p.Score) + " ";
    return s;
  };
  // No positions yet, so the listed scores count, and the tie at 3 leaves A before C.
  EXPECT_EQ(names(c.Scores()), "B5 A3 C3 ");
  // A position's score overrides the listed one, even for offline B; A has no position and keeps
  // 3.
  place({pos(3, 0, 0, 3, true, 9), pos(2, 0, 0, 2, false, 1)});
  EXPECT_EQ(names(c.Scores()), "C9 A3 B1 ");
  EXPECT_EQ(c.Players, before);
}

TEST_F(Queries, FlashesLiveThreeSeconds) {
  Time now = clock->Now();
  // An age of exactly 3000 ms is already over.
  c.Flashes = {
      {1, 2, 0, now - 3000ms}, {1, 3, 0, now - 2900ms}, {2, 3, 0, now - 4s}, {3, 4, 0, now}};
  auto active = c.ActiveFlashes();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].B, 3);
  EXPECT_EQ(active[1].A, 3);
  EXPECT_EQ(c.Flashes.size(), 4u) << "reading changes nothing";
  // The flash aged 2900 ms now reaches 3000 and drops out, leaving only the newest.
  clock->Advance(100ms);
  EXPECT_EQ(c.ActiveFlashes().size(), 1u);
}

TEST_F(Queries, PlayerOfAnUnknownIdIsAStandIn) {
  c.Players = {{.ID = 2, .Name = "Ája", .Animal = "liska", .Online = true}};
  EXPECT_EQ(c.Player(2).Name, "Ája");
  proto::PlayerInfo unknown = c.Player(9);
  EXPECT_EQ(unknown, (proto::PlayerInfo{.ID = 9, .Name = "?", .Animal = "mravenec"}));
}

}  // namespace
}  // namespace tmavina::client
