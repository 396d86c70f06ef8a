// The mirror and the player's own steps, on a client without a connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>

#include "tests/support/client.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;
using proto::Msg;

// A "start" for a map drawn as text: '#' rock, '.' open, ':' soil, '*' crystal.
Msg startOf(const std::vector<std::string>& rows, std::vector<proto::Position> pos) {
  Msg m{.T = "start", .Phase = "game"};
  m.W = static_cast<std::int64_t>(rows[0].size());
  m.H = static_cast<std::int64_t>(rows.size());
  for (const std::string& r : rows) {
    for (char ch : r) {
      m.Cells.push_back(ch == '#'   ? proto::Rock
                        : ch == '.' ? proto::Open
                        : ch == '*' ? proto::Crystal
                                    : proto::Soil);
    }
  }
  m.Pos = std::move(pos);
  return m;
}

proto::Position at(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t group,
                   std::int64_t seq = 0) {
  return {.ID = id, .X = x, .Y = y, .Group = group, .Online = true, .Seq = seq};
}

Msg tick(std::vector<proto::Position> pos, std::vector<proto::Change> ch = {}) {
  Msg m{.T = "tick"};
  m.Pos = std::move(pos);
  m.Ch = std::move(ch);
  return m;
}

class Mirror : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Client c{clock};
  std::shared_ptr<const View> shown;
  // What the client shows now.
  const View& v() {
    shown = c.Latest();
    return *shown;
  }

  void SetUp() override { TestAccess::Apply(c, {.T = "welcome", .ID = 1, .Room = "Jeskyně"}); }
  std::pair<std::int64_t, std::int64_t> me() {
    auto p = v().Me();
    EXPECT_TRUE(p.has_value());
    return p ? std::pair{p->X, p->Y} : std::pair<std::int64_t, std::int64_t>{-1, -1};
  }
};

TEST_F(Mirror, WelcomeAndLobbyTakeTheRoomDifferently) {
  TestAccess::Apply(c, {.T = "lobby", .Room = "", .Phase = "end"});
  EXPECT_EQ(v().Room, "Jeskyně");
  EXPECT_EQ(v().Phase, Phase::End);
  TestAccess::Apply(c, {.T = "lobby", .Room = "Sklep", .Phase = "lobby"});
  EXPECT_EQ(v().Room, "Sklep");
  EXPECT_EQ(v().Phase, Phase::Lobby);
  // A phase no room sends leaves the one known.
  TestAccess::Apply(c, {.T = "lobby", .Room = "Sklep", .Phase = "pauza"});
  EXPECT_EQ(v().Phase, Phase::Lobby);
  TestAccess::Apply(c, {.T = "welcome", .ID = 4, .Host = true, .Room = ""});
  EXPECT_EQ(v().Room, "");
  EXPECT_EQ(v().ID, 4);
  EXPECT_TRUE(v().Host);
}

TEST_F(Mirror, KeepsTheLastFourTexts) {
  for (int i = 1; i <= 6; ++i) TestAccess::Apply(c, {.T = "msg", .Text = std::to_string(i)});
  EXPECT_EQ(v().Texts, (std::vector<std::string>{"3", "4", "5", "6"}));
}

TEST_F(Mirror, StartAfterAnEndBeginsAFreshRound) {
  Msg first = startOf({"#####", "#...#", "#####"}, {at(1, 1, 1, 1)});
  TestAccess::Apply(c, first);
  TestAccess::Apply(c, {.T = "msg", .Text = "Krystal! Máš jich 1."});
  Msg met{.T = "met"};
  met.Meets = {{.A = 1, .B = 2, .At = 7}};
  TestAccess::Apply(c, met);
  Msg end{.T = "end", .Elapsed = 42};
  end.Players = {{.ID = 1, .Name = "A", .Score = 3}};
  TestAccess::Apply(c, end);
  EXPECT_EQ(v().Phase, Phase::End);
  EXPECT_EQ(v().Elapsed, 42);
  EXPECT_EQ(v().Players, end.Players);
  EXPECT_EQ(v().Pos.size(), 1u) << "end leaves the positions alone";
  c.Move(Dir("r"));  // waits: the round is over

  Msg next = startOf({"#######", "#.....#", "#.....#", "#######"}, {at(1, 2, 2, 1)});
  next.Phase = "end";  // a late greeting after the end still shows the map
  next.Meets = {{.A = 3, .B = 1, .At = 5}};
  next.Players = {{.ID = 1, .Name = "A"}, {.ID = 3, .Name = "C"}};
  TestAccess::Apply(c, next);
  EXPECT_EQ(v().Phase, Phase::Game);
  EXPECT_EQ(v().W, 7);
  EXPECT_EQ(v().H, 4);
  EXPECT_EQ(v().Cells, next.Cells);
  EXPECT_EQ(v().Seen.size(), 28u);
  EXPECT_TRUE(v().Texts.empty());
  EXPECT_TRUE(v().Flashes.empty());
  EXPECT_EQ(v().Meets, next.Meets);
  EXPECT_EQ(v().Players, next.Players);
  EXPECT_EQ(TestAccess::Want(c), "") << "a wish from before the round is dropped";
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{2, 2}));
}

TEST_F(Mirror, AnEndWithoutSomePlayersKeepsThemAndSaysWhoMissedTheRound) {
  auto info = [](std::int64_t id, std::string name, std::int64_t score) {
    return proto::PlayerInfo{.ID = id, .Name = std::move(name), .Online = true, .Score = score};
  };
  // Player 1 came after the round of 2 and 3 had ended: start, lobby, then the round's end.
  TestAccess::Apply(c, startOf({"...", "..."}, {at(1, 0, 0, 1), at(2, 1, 0, 2), at(3, 2, 1, 2)}));
  TestAccess::Apply(c, {.T = "lobby",
                        .Phase = "end",
                        .Players = {info(1, "Ája", 0), info(2, "Bořek", 0), info(3, "Cyril", 0)}});
  TestAccess::Apply(c, {.T = "end", .Players = {info(2, "Bořek", 4), info(3, "Cyril", 1)}});
  EXPECT_TRUE(v().Late);
  ASSERT_EQ(v().Players.size(), 3u);
  EXPECT_EQ(v().Players[0].Score, 4) << "the round's final scores";
  EXPECT_EQ(v().Players[2].Name, "Ája");
  EXPECT_EQ(([&] { return v().Player(1).Name; })(), "Ája");

  // A player of the round is not late; the next start ends lateness.
  TestAccess::Apply(c, {.T = "end", .Players = {info(1, "Ája", 0), info(2, "Bořek", 4)}});
  EXPECT_FALSE(v().Late);
  EXPECT_EQ(v().Players.size(), 3u);
  TestAccess::Apply(c, {.T = "end", .Players = {info(2, "Bořek", 4)}});
  EXPECT_TRUE(v().Late);
  TestAccess::Apply(c, startOf({"..."}, {at(1, 0, 0, 1)}));
  EXPECT_FALSE(v().Late);
}

TEST_F(Mirror, InconsistentStartIsNotApplied) {
  Msg good = startOf({"#####", "#...#", "#####"}, {at(1, 1, 1, 1)});
  TestAccess::Apply(c, good);
  struct Case {
    const char* what;
    std::int64_t w, h;
    std::size_t cells;
  };
  for (Case k : {Case{"too few cells", 10, 10, 99}, Case{"too many cells", 3, 3, 10},
                 Case{"no width", 0, 15, 0}, Case{"negative", -3, -5, 15},
                 Case{"product wraps", std::int64_t{1} << 32, std::int64_t{1} << 32, 0},
                 Case{"huge width", INT64_MAX, 1, 15}}) {
    Msg bad{.T = "start", .W = k.w, .H = k.h};
    bad.Cells.assign(k.cells, proto::Open);
    bad.Pos = {at(1, 50, 50, 1)};
    TestAccess::Apply(c, bad);
    EXPECT_EQ(v().W, 5) << k.what;
    EXPECT_EQ(v().H, 3) << k.what;
    EXPECT_EQ(v().Cells, good.Cells) << k.what;
    EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{1, 1})) << k.what;
    EXPECT_EQ(v().At(4, 2), proto::Rock);
  }
}

TEST_F(Mirror, TickChangesOutsideTheMapAreIgnored) {
  TestAccess::Apply(c, startOf({"#####", "#:::#", "#####"}, {at(1, 1, 1, 1)}));
  TestAccess::Apply(c, tick({at(1, 1, 1, 1)}, {{.X = 5, .Y = 1, .C = proto::Open},
                                               {.X = 2, .Y = -1, .C = proto::Open},
                                               {.X = 2, .Y = 1, .C = proto::Open},
                                               {.X = -1, .Y = 0, .C = proto::Open},
                                               {.X = 3, .Y = 3, .C = proto::Open}}));
  EXPECT_EQ(v().At(2, 1), proto::Open);
  EXPECT_EQ(v().At(3, 1), proto::Soil);
  EXPECT_EQ(std::count(v().Cells.begin(), v().Cells.end(), proto::Open), 1);
}

TEST_F(Mirror, MeetingsAreFlashedWithTheirArrivalTime) {
  Msg met{.T = "met"};
  met.Meets = {{.A = 2, .B = 1, .At = 9}};
  TestAccess::Apply(c, met);
  Time first = clock->Now();
  clock->Advance(1s);
  TestAccess::Apply(c, met);
  ASSERT_EQ(v().Flashes.size(), 2u);
  EXPECT_EQ(v().Flashes[0], (Flash{2, 1, 9, first}));
  EXPECT_EQ(v().Flashes[1].Shown, first + 1s);
  EXPECT_EQ(v().Meets.size(), 2u);
  // An expiring flash is no news (the screens time flashes by themselves); expired flashes go
  // for good when the next message is applied, whatever its kind.
  clock->Advance(2500ms);
  TestAccess::Apply(c, Msg{.T = "tick"});
  ASSERT_EQ(v().ActiveFlashes().size(), 1u);
  EXPECT_EQ(v().ActiveFlashes()[0].Shown, first + 1s);
  TestAccess::Apply(c, Msg{.T = "msg", .Text = "Ahoj"});
  ASSERT_EQ(v().Flashes.size(), 1u);
  EXPECT_EQ(v().Flashes[0].Shown, first + 1s);
  EXPECT_EQ(v().Meets.size(), 2u) << "the panel keeps every meeting";
}

// A server can send any number of meetings; the client keeps the newest within its caps and
// still counts them all.
TEST_F(Mirror, MeetingFloodIsCappedAndCountedExactly) {
  auto meets = [](std::int64_t from, std::int64_t n) {
    Msg m{.T = "met"};
    for (std::int64_t i = 0; i < n; ++i) m.Meets.push_back({.A = from + i, .B = 1, .At = 1});
    return m;
  };
  const auto perLine = static_cast<std::int64_t>(MeetsMax / 3);
  std::int64_t sent = 0;
  for (int line = 0; line < 10; ++line, sent += perLine) {
    TestAccess::Apply(c, meets(sent, perLine));
    ASSERT_LE(v().Meets.size(), MeetsMax);
    ASSERT_LE(v().Flashes.size(), FlashesMax);
  }
  TestAccess::Apply(c, meets(sent, 1));  // one more, alone
  ++sent;
  EXPECT_EQ(v().MeetCount, sent);
  ASSERT_EQ(v().Meets.size(), MeetsMax);
  EXPECT_EQ(v().Meets.front().A, sent - static_cast<std::int64_t>(MeetsMax));
  EXPECT_EQ(v().Meets.back().A, sent - 1);
  ASSERT_EQ(v().Flashes.size(), FlashesMax);
  EXPECT_EQ(v().Flashes.back().A, sent - 1);
  EXPECT_EQ(v().Flashes.front().A, sent - static_cast<std::int64_t>(FlashesMax));

  // A round's start brings its meetings so far: capped the same way, counted exactly.
  Msg start = startOf({"###", "#.#", "###"}, {at(1, 1, 1, 1)});
  start.Meets = meets(0, static_cast<std::int64_t>(MeetsMax) + 5).Meets;
  TestAccess::Apply(c, start);
  EXPECT_EQ(v().MeetCount, static_cast<std::int64_t>(MeetsMax) + 5);
  ASSERT_EQ(v().Meets.size(), MeetsMax);
  EXPECT_EQ(v().Meets.front().A, 5);
  EXPECT_TRUE(v().Flashes.empty());
}

// Positions are the server's word; at the ends of the integers nothing may overflow, and the
// answers must not wrap around.
TEST_F(Mirror, PositionsAtTheEdgeOfTheIntegersAreHarmless) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::vector<std::string> rows = {"#####", "#...#", "#####"};
  const std::pair<std::int64_t, std::int64_t> edges[] = {{max, max}, {min, min},   {max, 1},
                                                         {1, min},   {min + 2, 0}, {-5, max - 1}};
  for (auto [x, y] : edges) {
    // Player 2 stands at the other end of the integers, where a wrapped difference looks near.
    const proto::Position distant = at(2, x > 0 ? min + 3 : max - 3, 0, 2);
    TestAccess::Apply(c, startOf(rows, {at(1, x, y, 1), distant, at(3, x, y, 1)}));
    TestAccess::Apply(c, tick({at(1, x, y, 1), distant, at(3, min, max, 1)}));
    for (const char* d : {"u", "d", "l", "r"}) {
      c.Move(Dir(d));
      EXPECT_EQ(c.StepsSent(), 0) << "no step from outside the map";
    }
    auto [fromX, fromY] = me();
    EXPECT_EQ(fromX, x);
    EXPECT_EQ(fromY, y);
    EXPECT_EQ(std::count(v().Seen.begin(), v().Seen.end(), 1), 0) << x << "," << y;
    EXPECT_EQ(v().Radar(), (RadarReading{.Text = "Mráz"})) << x << "," << y;
    EXPECT_EQ(v().Sees(v().Pos.at(2)), 0);
    EXPECT_EQ(v().Sees(v().Pos.at(3)), 2);
    EXPECT_EQ(v().Group(), (std::pair<int, int>{2, 3}));
  }
}

// Row 1: open, soil, crystal, open; rock around.
const std::vector<std::string> corridor = {
    "########",
    "#..:*..#",
    "#.######",
    "########",
};

TEST_F(Mirror, StepPredictsDigsAndPaces) {
  TestAccess::Apply(c, startOf(corridor, {at(1, 1, 1, 1)}));

  c.Move(Dir("r"));  // open
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  EXPECT_EQ(c.StepsSent(), 1);

  clock->Advance(149ms);
  c.Move(Dir("r"));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{2, 1})) << "paced";
  EXPECT_EQ(TestAccess::Want(c), "r");
  clock->Advance(1ms);
  c.Move(Dir("r"));  // soil: dug locally, slower pace
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  EXPECT_EQ(v().At(3, 1), proto::Open);

  clock->Advance(299ms);
  c.Move(Dir("r"));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{3, 1})) << "soil takes 300 ms";
  clock->Advance(1ms);
  c.Move(Dir("r"));  // crystal: dug, slow, but the score is the server's business
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{4, 1}));
  EXPECT_EQ(v().At(4, 1), proto::Open);
  EXPECT_EQ(v().Pos.at(1).Score, 0);
  clock->Advance(299ms);
  c.Move(Dir("r"));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{4, 1})) << "a crystal takes 300 ms too";
  EXPECT_EQ(c.StepsSent(), 3);
}

TEST_F(Mirror, RockAndTheEdgeSpendTheWishAndNothingElse) {
  TestAccess::Apply(c, startOf(corridor, {at(1, 1, 1, 1)}));
  for (const char* d : {"u", "l"}) {
    c.Move(Dir(d));
    EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{1, 1})) << d;
    EXPECT_EQ(TestAccess::Want(c), "") << d;
  }
  EXPECT_EQ(c.StepsSent(), 0);

  // A position on the border (a lying server) steps outward into "rock" as well.
  TestAccess::Apply(c, tick({at(1, 0, 0, 1)}));
  c.Move(Dir("u"));
  c.Move(Dir("l"));
  EXPECT_EQ(c.StepsSent(), 0);

  // Nor did they spend the pace: back in the corridor, the next step goes at once.
  TestAccess::Apply(c, tick({at(1, 1, 1, 1)}));
  c.Move(Dir("r"));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  EXPECT_EQ(c.StepsSent(), 1);
}

TEST_F(Mirror, OnlyTheLastWishOfAPauseIsStepped) {
  TestAccess::Apply(c, startOf(corridor, {at(1, 1, 1, 1)}));
  c.Move(Dir("r"));
  c.Move(Dir("d"));
  c.Move(Dir("l"));
  c.Move(Dir("r"));
  clock->Advance(150ms);
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{2, 1})) << "nothing moves unpumped";
  TestAccess::Pump(c);  // the walker's beat
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  EXPECT_EQ(c.StepsSent(), 2);
}

TEST_F(Mirror, WishWaitsForTheRoundAndTheOwnPosition) {
  c.Move(Dir("r"));
  EXPECT_EQ(TestAccess::Want(c), "r") << "lobby";
  Msg noMe = startOf(corridor, {at(2, 5, 1, 2)});
  TestAccess::Apply(c, noMe);
  EXPECT_EQ(TestAccess::Want(c), "");
  c.Move(Dir("r"));
  EXPECT_EQ(TestAccess::Want(c), "r") << "own position unknown";
  EXPECT_EQ(c.StepsSent(), 0);
  TestAccess::Apply(c, tick({at(1, 1, 1, 1), at(2, 5, 1, 2)}));
  c.Move(Dir("r"));
  EXPECT_EQ(c.StepsSent(), 1);
}

TEST_F(Mirror, PredictionHoldsUntilTheServerCatchesUp) {
  TestAccess::Apply(c, startOf(corridor, {at(1, 1, 1, 1)}));
  c.Move(Dir("r"));
  clock->Advance(150ms);
  c.Move(Dir("r"));  // at (3, 1), seq 2
  for (int i = 0; i < 3; ++i) {
    clock->Advance(300ms);
    c.Move(Dir(i == 0 ? "r" : "l"));
  }
  ASSERT_EQ(c.StepsSent(), 5);
  auto predicted = me();

  TestAccess::Apply(
      c, tick({{.ID = 1, .X = 4, .Y = 1, .Group = 1, .Score = 1, .Online = true, .Seq = 4}}));
  EXPECT_EQ(me(), predicted);
  EXPECT_EQ(v().Pos.at(1).Score, 1) << "the server's other fields stand";
  EXPECT_EQ(v().At(3, 1), proto::Open) << "dug ahead of the room";
  EXPECT_EQ(v().At(4, 1), proto::Open);
  TestAccess::Apply(c, tick({at(1, 4, 1, 1, 4)}, {{.X = 3, .Y = 1, .C = proto::Open}}));
  EXPECT_EQ(v().At(3, 1), proto::Open) << "and now by the room's word";

  // Caught up: the server's word wins even where it disagrees, the cells as well (a room
  // opens every cell a step dug, so nothing that happens jumps back).
  TestAccess::Apply(c, tick({at(1, 6, 1, 1, 5)}));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{6, 1}));
  EXPECT_EQ(v().At(3, 1), proto::Open);
  EXPECT_EQ(v().At(4, 1), proto::Crystal) << "the room never opened it";
  TestAccess::Apply(c, tick({at(1, 1, 1, 1, 4)}));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{1, 1})) << "no prediction left";

  // A list without the own entry ends the prediction as well.
  clock->Advance(300ms);
  c.Move(Dir("r"));
  TestAccess::Apply(c, tick({at(2, 5, 1, 2)}));
  EXPECT_FALSE(v().Me().has_value());
  TestAccess::Apply(c, tick({at(1, 1, 1, 1, 4)}));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{1, 1})) << "no prediction left";
}

TEST_F(Mirror, EachPositionListReplacesTheLastWhateverItsOrder) {
  TestAccess::Apply(c, startOf({"#######", "#.....#", "#######"},
                               {at(1, 1, 1, 1), at(2, 2, 1, 2), at(3, 3, 1, 3)}));
  auto ids = [&] {
    std::string s;
    for (const auto& [id, p] : v().Pos) s += std::to_string(id) + "@" + std::to_string(p.X) + " ";
    return s;
  };
  TestAccess::Apply(c, tick({at(3, 5, 1, 3), at(1, 4, 1, 1), at(2, 3, 1, 2)}));
  EXPECT_EQ(ids(), "1@4 2@3 3@5 ");
  TestAccess::Apply(c, tick({at(1, 1, 1, 1), at(2, 2, 1, 2), at(4, 5, 1, 4)}));
  EXPECT_EQ(ids(), "1@1 2@2 4@5 ");
  TestAccess::Apply(c, tick({at(1, 3, 1, 1), at(1, 2, 1, 1), at(4, 4, 1, 4)}));
  EXPECT_EQ(ids(), "1@2 4@4 ");
  TestAccess::Apply(c, tick({}));
  EXPECT_EQ(ids(), "");
}

TEST_F(Mirror, GroupMatesShareSightStrangersDoNot) {
  std::vector<std::string> rows(30, std::string(30, ':'));
  TestAccess::Apply(c, startOf(rows, {at(1, 5, 5, 1)}));
  EXPECT_TRUE(v().IsSeen(5, 9));
  EXPECT_FALSE(v().IsSeen(20, 20));
  TestAccess::Apply(c, tick({at(1, 5, 5, 1), at(2, 20, 20, 1), at(3, 20, 5, 3)}));
  EXPECT_TRUE(v().IsSeen(20, 20)) << "group-mate";
  EXPECT_TRUE(v().IsSeen(20, 24));
  EXPECT_FALSE(v().IsSeen(20, 5)) << "stranger";

  // Sight follows where the server put the player, not only the prediction.
  c.Move(Dir("d"));
  TestAccess::Apply(c, tick({at(1, 25, 25, 1, 0)}));
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{5, 6}));
  EXPECT_TRUE(v().IsSeen(25, 25));
}

}  // namespace
}  // namespace tmavina::client

namespace tmavina::client {
namespace {

// A new view comes only when something a screen shows has changed: each tick of the table
// follows the same base tick, and either brings a new view or leaves the last one standing.
TEST_F(Mirror, OnlyWhatTheScreensShowBringsANewView) {
  std::vector<std::string> soil(40, std::string(80, ':'));
  const auto offline = [](proto::Position p) {
    p.Online = false;
    return p;
  };
  // The player at (20, 20); a stranger seen (4 cells, offline), one out of sight and offline
  // (10 cells), one out of sight and hearing whom the hint reads (38 cells: "Vlažno"), and a
  // group-mate far away.
  const std::vector<proto::Position> base = {at(1, 20, 20, 1), offline(at(2, 24, 20, 2)),
                                             offline(at(3, 20, 30, 3)), at(4, 58, 20, 4),
                                             at(5, 60, 35, 1)};
  TestAccess::Apply(c, startOf(soil, base));
  // base with entry i replaced by p (or dropped when p's ID is 0).
  const auto with = [&](std::size_t i, proto::Position p) {
    auto list = base;
    if (p.ID == 0) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      list[i] = p;
    }
    return list;
  };
  proto::Position scored = at(4, 58, 20, 4);
  scored.Score = 1;
  struct Case {
    const char* what;
    std::vector<proto::Position> pos;
    std::vector<proto::Change> ch;
    bool shows;
  } cases[] = {
      {"the same places", base, {}, false},
      {"a stranger out of sight and hearing steps, the hint still Vlažno",
       with(3, at(4, 59, 20, 4)),
       {},
       false},
      {"an offline stranger out of sight steps", with(2, offline(at(3, 21, 30, 3))), {}, false},
      {"the room has dealt with a step", with(0, at(1, 20, 20, 1, 1)), {}, false},
      {"a cell nobody has seen opens", base, {{.X = 70, .Y = 5, .C = proto::Open}}, false},
      {"a seen cell opens", base, {{.X = 21, .Y = 20, .C = proto::Open}}, true},
      {"a seen cell is told again as it is", base, {{.X = 21, .Y = 20, .C = proto::Open}}, false},
      {"the hint turns Zima", with(3, at(4, 66, 20, 4)), {}, true},
      {"a stranger comes within hearing", with(3, at(4, 31, 20, 4)), {}, true},
      {"a seen stranger steps", with(1, offline(at(2, 23, 20, 2))), {}, true},
      {"a group-mate far away steps", with(4, at(5, 61, 35, 1)), {}, true},
      {"a stranger out of sight scores: only the end box shows scores", with(3, scored), {}, false},
      {"a stranger out of sight comes online", with(2, at(3, 20, 30, 3)), {}, true},
      {"a stranger out of sight joins another group", with(3, at(4, 58, 20, 2)), {}, false},
      {"a stranger out of sight joins the player's group", with(3, at(4, 58, 20, 1)), {}, true},
      {"the player scores",
       with(0,
            [] {
              auto p = at(1, 20, 20, 1);
              p.Score = 1;
              return p;
            }()),
       {},
       true},
      {"a player leaves the map", with(2, {}), {}, true},
      {"the player steps", with(0, at(1, 21, 20, 1)), {}, true},
  };
  for (const Case& k : cases) {
    TestAccess::Apply(c, tick(base));
    auto before = c.Latest();
    TestAccess::Apply(c, tick(k.pos, k.ch));
    EXPECT_EQ(c.Latest() != before, k.shows) << k.what;
  }
  TestAccess::Apply(c, tick(base));
  auto before = c.Latest();
  TestAccess::Apply(c, Msg{.T = "msg", .Text = "Máš krystal!"});
  EXPECT_NE(c.Latest(), before) << "any other message";
  EXPECT_EQ(c.Latest()->Pos.at(4).X, 58) << "and the view is the whole mirror as it is now";

  // Once the round has ended, the end box ranks everybody by score.
  TestAccess::Apply(c, Msg{.T = "end", .Elapsed = 60});
  before = c.Latest();
  TestAccess::Apply(c, tick(with(3, scored)));
  EXPECT_NE(c.Latest(), before) << "a score after the end";
}

// Everything the screens read of a view, as text: views that give the same text draw alike.
std::string onScreen(const View& v) {
  std::ostringstream o;
  o << v.ID << v.Host << v.Room << static_cast<int>(v.Phase) << v.Elapsed << v.Late << v.MeetCount
    << v.Meets.size() << v.Err.value_or("-") << v.Addr() << '\n';
  for (const std::string& t : v.Texts) o << t << '|';
  for (const proto::PlayerInfo& p : v.Players) o << p.ID << p.Name << p.Animal << ' ';
  for (const Flash& f : v.ActiveFlashes()) o << f.A << '-' << f.B << ' ';
  if (auto me = v.Me()) o << "me " << me->X << ',' << me->Y << ' ' << me->Group << ' ' << me->Score;
  o << '\n';
  for (const auto& [id, p] : v.Pos) {
    const int s = v.Sees(p);
    o << id << ':' << s;
    if (s != 0) o << '@' << p.X << ',' << p.Y << '/' << p.Group << p.Online;
    o << ' ';
  }
  auto [mine, total] = v.Group();
  const RadarReading r = v.Radar();
  o << mine << '/' << total << ' ' << r.Text << r.Level << r.Arrow << '\n';
  if (v.Phase == Phase::End) {
    for (const proto::PlayerInfo& p : v.Scores()) o << p.ID << '=' << p.Score << ' ';
  }
  for (std::int64_t y = 0; y < v.H; ++y) {
    o << '\n';
    for (std::int64_t x = 0; x < v.W; ++x) o << (v.IsSeen(x, y) ? char('0' + v.At(x, y)) : '?');
  }
  return o.str();
}

// A room played at random: whenever a message or a step brings no new view, the view the client
// would make now draws exactly as the latest one.
TEST_F(Mirror, WhatIsNotPublishedIsNotShown) {
  std::mt19937 rng(7);
  auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> rows(20, std::string(40, ':'));
  for (auto& r : rows) {
    for (char& ch : r) ch = ".:.:#*"[roll(6)];
  }
  std::vector<proto::Position> room;
  for (std::int64_t id = 1; id <= 6; ++id) room.push_back(at(id, roll(40), roll(20), id));
  TestAccess::Apply(c, startOf(rows, room));
  int quiet = 0, news = 0;
  for (int turn = 0; turn < 3000; ++turn) {
    auto before = c.Latest();
    if (roll(3) == 0) {
      clock->Advance(std::chrono::milliseconds(100 * roll(4)));
      c.Move(proto::Dirs[static_cast<std::size_t>(roll(4))]);
    } else {
      // The room: strangers wander, now and then somebody scores, drops out or meets; the own
      // entry catches up with the steps sent, or lags one behind.
      Msg t{.T = "tick"};
      for (proto::Position& p : room) {
        if (p.ID == 1) {
          const bool caught = roll(2) == 0;
          if (caught) {
            auto me = c.Latest()->Me();
            p.X = me->X;
            p.Y = me->Y;
          }
          p.Seq = std::max<std::int64_t>(c.StepsSent() - (caught ? 0 : 1), 0);
        } else if (roll(2) == 0) {
          const proto::Dir& d = proto::Dirs[static_cast<std::size_t>(roll(4))];
          p.X = std::clamp<std::int64_t>(p.X + d.DX, 0, 39);
          p.Y = std::clamp<std::int64_t>(p.Y + d.DY, 0, 19);
        }
        if (roll(200) == 0) ++p.Score;
        if (roll(300) == 0) p.Online = !p.Online;
        if (roll(300) == 0) p.Group = 1 + roll(3);
      }
      for (int k = roll(3); k > 0; --k) {
        t.Ch.push_back({.X = roll(40), .Y = roll(20), .C = proto::Open});
      }
      t.Pos = room;
      if (roll(50) == 0) t.Pos.erase(t.Pos.begin() + 1 + roll(5));
      TestAccess::Apply(c, t);
    }
    if (c.Latest() != before) {
      ++news;
      continue;
    }
    ++quiet;
    ASSERT_EQ(onScreen(*TestAccess::Fresh(c)), onScreen(*before)) << "turn " << turn;
  }
  EXPECT_GT(quiet, 500);
  EXPECT_GT(news, 500);
}

// The room's answer to a predicted step is news only where it differs from the prediction.
TEST_F(Mirror, TheRoomCatchingUpIsNewsOnlyWhereItDiffers) {
  TestAccess::Apply(c, startOf(corridor, {at(1, 1, 1, 1)}));
  auto before = c.Latest();
  c.Move(Dir("r"));  // into open tunnel, at (2, 1)
  EXPECT_NE(c.Latest(), before) << "the step shows at once";
  before = c.Latest();
  TestAccess::Apply(c, tick({at(1, 2, 1, 1, 1)}));
  EXPECT_EQ(c.Latest(), before) << "the room agrees";

  clock->Advance(150ms);
  c.Move(Dir("r"));  // digs (3, 1)
  ASSERT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  before = c.Latest();
  TestAccess::Apply(c, tick({at(1, 3, 1, 1, 2)}, {{.X = 3, .Y = 1, .C = proto::Open}}));
  EXPECT_EQ(c.Latest(), before) << "the room dug the cell dug ahead";

  clock->Advance(300ms);
  c.Move(Dir("r"));  // digs the crystal at (4, 1)
  before = c.Latest();
  TestAccess::Apply(c, tick({at(1, 3, 1, 1, 3)}));
  EXPECT_NE(c.Latest(), before) << "the room refused the step";
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  EXPECT_EQ(v().At(4, 1), proto::Crystal);
}

// A cell dug ahead is found by its index: a step off the map's side must not find the cell
// that index has at the other side of the row above.
TEST_F(Mirror, AStepOffTheSideIsRockWhateverWasDugAhead) {
  TestAccess::Apply(c, startOf({"#:", ".."}, {at(1, 1, 1, 1)}));
  c.Move(Dir("u"));  // digs (1, 0), index 1
  clock->Advance(300ms);
  c.Move(Dir("d"));
  clock->Advance(150ms);
  c.Move(Dir("l"));
  ASSERT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{0, 1}));
  clock->Advance(150ms);
  c.Move(Dir("l"));  // (-1, 1) has index 1 too
  EXPECT_EQ(me(), (std::pair<std::int64_t, std::int64_t>{0, 1}));
  EXPECT_EQ(c.StepsSent(), 3);
}

}  // namespace
}  // namespace tmavina::client
