// The room's rules without sockets: greeting, round start, steps, digging, meetings and the end,
// on worlds built for each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>

#include "server/state.h"
#include "tests/support/room.h"
#include "tests/support/rules.h"

namespace tmavina::server {
namespace {

using namespace std::chrono_literals;
using proto::Msg;
using support::FakeConn;
using support::PosOf;

// A room with fake connections, a clock the test moves, and helpers to set a scene.
struct Scene : support::Rules {
  std::map<std::int64_t, std::shared_ptr<FakeConn>> conns;

  Scene() : support::Rules("Třída", "tajné") {}

  std::int64_t greet(const std::string& name, const std::string& token = "",
                     const std::string& animal = "") {
    auto c = std::make_shared<FakeConn>();
    st.handle(c, {.T = "hello", .Name = name, .Animal = animal, .Token = token});
    conns[c->id] = c;
    return c->id;
  }
  void leave(std::int64_t id) {
    st.leave(*conns.at(id));
    conns.erase(id);
  }
  FakeConn& conn(std::int64_t id) { return *conns.at(id); }
  void drain() {
    for (auto& [id, c] : conns) c->lines.clear();
  }
  void send(std::int64_t id, Msg m) { st.handle(conns.at(id), m); }
  void step(std::int64_t id, const std::string& d, std::int64_t seq) {
    send(id, {.T = "step", .D = d, .Seq = seq});
  }

  // One player for each name, greeted in order: their IDs.
  template <typename... Names>
  std::array<std::int64_t, sizeof...(Names)> greetAll(const Names&... names) {
    return {greet(names)...};
  }

  // A running round on an open floor inside the rock ring, with players (ID, x, y) placed.
  void arena(std::initializer_list<std::array<std::int64_t, 3>> placed) {
    arena();
    for (auto [id, x, y] : placed) put(id, x, y);
  }
  void arena(std::int64_t w = 40, std::int64_t h = 30) { support::Arena(st, w, h); }
  Player& put(std::int64_t id, std::int64_t x, std::int64_t y) {
    return support::Place(st, id, x, y);
  }
  Player& player(std::int64_t id) { return support::Edit(st, id); }
  void set(std::int64_t x, std::int64_t y, proto::Cell c) { support::SetCell(st, x, y, c); }
  // The last tick sent to id.
  Msg tick(std::int64_t id) {
    Msg last;
    for (Msg& m : conn(id).take()) {
      if (m.T == "tick") last = m;
    }
    return last;
  }
};

class Rules : public ::testing::Test, public Scene {};

TEST_F(Rules, StepsAreQueuedOnlyWhenTheyCanBeApplied) {
  auto a = greet("Ann");
  auto b = greet("Bob");
  step(a, "r", 5);  // lobby
  EXPECT_TRUE(player(a).steps.empty());
  EXPECT_EQ(player(a).got, 5);

  arena();
  put(a, 10, 10);
  step(b, "r", 1);  // not placed
  EXPECT_TRUE(player(b).steps.empty());
  EXPECT_EQ(player(b).got, 1);
  for (const char* bad : {"U", "x", "", "up", "r "}) {
    step(a, bad, 6);
    EXPECT_TRUE(player(a).steps.empty()) << bad;
  }
  for (int i = 1; i <= 17; ++i) step(a, "l", 6 + i);
  EXPECT_EQ(player(a).steps.size(), State::maxSteps);
  EXPECT_EQ(player(a).steps.back().seq, 22);
  EXPECT_EQ(player(a).got, 23);

  // A connection that has not greeted moves nobody.
  auto stranger = std::make_shared<FakeConn>();
  st.handle(stranger, {.T = "step", .D = "u", .Seq = 1});
  st.handle(stranger, {.T = "start"});
  EXPECT_EQ(st.phase(), Phase::Game);
  EXPECT_TRUE(stranger->lines.empty());
}

TEST_F(Rules, TwoStepsPerTickAndQReportsWhatWasDealtWith) {
  auto [a, distant] = greetAll("Ann", "Dana");
  arena({{a, 10, 10}, {distant, 35, 25}});
  set(14, 10, proto::Rock);
  drain();

  step(a, "r", 1);
  step(a, "r", 2);
  step(a, "r", 3);
  st.playTick();
  Msg t = tick(a);
  EXPECT_EQ(PosOf(t, a), (proto::Position{a, 12, 10, a, 0, true, 2}));
  EXPECT_TRUE(t.Ch.empty());
  st.playTick();
  EXPECT_EQ(PosOf(tick(a), a), (proto::Position{a, 13, 10, a, 0, true, 3}));

  step(a, "r", 4);  // into rock: refused, yet dealt with
  st.playTick();
  EXPECT_EQ(PosOf(tick(a), a), (proto::Position{a, 13, 10, a, 0, true, 4}));
  step(a, "x", 5);  // never queued, still counted
  st.playTick();
  EXPECT_EQ(PosOf(tick(a), a).Seq, 5);

  put(a, 1, 1);  // next to the border ring
  step(a, "u", 6);
  step(a, "l", 7);
  st.playTick();
  EXPECT_EQ(PosOf(tick(a), a), (proto::Position{a, 1, 1, a, 0, true, 7}));

  // An offline player's figure stays, its steps wait and its q stands still.
  step(a, "d", 8);
  player(a).steps.push_back({proto::DirByKey("d"), 9});
  leave(a);
  st.playTick();
  t = tick(distant);
  EXPECT_EQ(PosOf(t, a), (proto::Position{a, 1, 1, a, 0, false, 7}));
  EXPECT_EQ(player(a).steps.size(), 2u);
}

TEST_F(Rules, TicksCarryOnlyWhatIsThere) {
  arena();
  st.playTick();
  auto a = greet("Ann");  // greeting in "game" places Ann
  ASSERT_TRUE(player(a).inGame);
  conn(a).lines.clear();
  st.playTick();
  st.playTick();
  ASSERT_EQ(conn(a).lines.size(), 2u);
  EXPECT_NE(conn(a).lines[0].find(",\"ch\":[{"), std::string::npos) << conn(a).lines[0];
  EXPECT_EQ(conn(a).lines[1],
            "{\"t\":\"tick\",\"pos\":[{\"i\":1,\"x\":" + std::to_string(player(a).x) +
                ",\"y\":" + std::to_string(player(a).y) + ",\"g\":1,\"s\":0,\"o\":true}]}\n");

  // Somebody in the room but nobody on the map.
  Scene empty;
  auto w = empty.greet("Watcher");
  empty.arena();
  FakeConn* watcher = &empty.conn(w);
  watcher->lines.clear();
  empty.st.playTick();
  EXPECT_EQ(watcher->lines, std::vector<std::string>{"{\"t\":\"tick\"}\n"});

  // The clock beats in every phase; only a running round steps and sends.
  for (Phase phase : {Phase::Lobby, Phase::End, Phase::Game}) {
    support::InPhase(empty.st, phase);
    watcher->lines.clear();
    empty.st.tick();
    EXPECT_EQ(watcher->lines.size(), phase == Phase::Game ? 1u : 0u) << proto::PhaseText(phase);
  }
  EXPECT_EQ(empty.st.ticks(), 3u);
}

TEST_F(Rules, DiggingAndCrystals) {
  auto [a, b, distant] = greetAll("Ann", "Bob", "Dana");
  arena({{a, 10, 10}, {b, 12, 10}, {distant, 35, 25}});
  set(11, 10, proto::Soil);
  set(11, 9, proto::Crystal);
  drain();

  // Both into the same soil: the first digs, the second walks in.
  step(a, "r", 1);
  step(b, "l", 1);
  st.playTick();
  Msg t = tick(distant);
  EXPECT_EQ(t.Ch, (std::vector<proto::Change>{{11, 10, proto::Open}}));
  EXPECT_EQ(PosOf(t, a).X, 11);
  EXPECT_EQ(PosOf(t, b).X, 11);
  EXPECT_EQ(st.world()->At(11, 10), proto::Open);
  drain();

  step(a, "u", 2);
  st.playTick();
  auto msgs = conn(a).take();
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].T, "msg");
  EXPECT_EQ(msgs[0].Text, "Krystal! Máš jich 1.");
  EXPECT_EQ(msgs.back().T, "tick");
  EXPECT_EQ(msgs.back().Ch, (std::vector<proto::Change>{{11, 9, proto::Open}}));
  EXPECT_EQ(PosOf(msgs.back(), a), (proto::Position{a, 11, 9, a, 1, true, 2}));
  EXPECT_EQ(conn(b).kinds(), std::vector<std::string>{"tick"});

  // Walking back over dug ground changes nothing.
  step(a, "d", 3);
  st.playTick();
  EXPECT_TRUE(tick(a).Ch.empty());
  EXPECT_EQ(player(a).Score, 1);
}

TEST(Meet, ExactlySixCellsCounts) {
  const struct {
    std::int64_t dx, dy;
    bool meet;
  } cases[] = {{6, 0, true},  {0, -6, true}, {4, 4, true},
               {5, 4, false}, {6, 1, false}, {0, 0, true}};
  for (const auto& c : cases) {
    Scene s;
    auto [a, b, distant] = s.greetAll("Ann", "Bob", "Dana");
    s.arena({{a, 15, 15}, {b, 15 + c.dx, 15 + c.dy}, {distant, 38, 1}});
    s.st.playTick();
    EXPECT_EQ(s.st.meets().size(), c.meet ? 1u : 0u) << c.dx << "," << c.dy;
    EXPECT_EQ(s.player(b).Group, c.meet ? a : b);
  }
}

TEST_F(Rules, MeetingsAreAnnouncedOnceAndGroupsMergeAtOnce) {
  auto [a, b, c, distant, gone] = greetAll("Ann", "Bob", "Cyril", "Dana", "Eva");
  arena({{a, 10, 10}, {b, 16, 10}, {c, 30, 10}, {distant, 35, 25}});
  player(gone).Group = c;  // as if Eva had met Cyril before leaving
  leave(gone);
  drain();
  now += 12s;

  st.playTick();
  auto msgs = conn(distant).take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].T, "met");
  EXPECT_EQ(msgs[0].Meets, (std::vector<proto::Meet>{{a, b, 12}}));
  EXPECT_EQ(player(b).Group, a);
  EXPECT_EQ(logs.back(), "Setkání: Ann + Bob");

  // Parting and meeting again is no news.
  put(b, 22, 10);
  st.playTick();
  put(b, 15, 10);
  st.playTick();
  EXPECT_EQ(conn(distant).kinds(), (std::vector<std::string>{"tick", "tick"}));
  auto logged = logs.size();

  // Bob meets Cyril: Cyril's whole group, Eva included, takes Bob's number.
  put(c, 20, 10);
  st.playTick();
  msgs = conn(distant).take();
  ASSERT_EQ(msgs[0].T, "met");
  EXPECT_EQ(msgs[0].Meets, (std::vector<proto::Meet>{{b, c, 12}}));
  EXPECT_EQ(logs.size(), logged + 1);
  for (auto id : {a, b, c, gone}) EXPECT_EQ(player(id).Group, a) << id;
  EXPECT_EQ(player(distant).Group, distant);
  EXPECT_EQ(st.meets().size(), 2u);
  EXPECT_EQ(st.phase(), Phase::Game);
}

TEST_F(Rules, ThreeMeetingInOneTickEndTheRoundWithoutTheOneWhoLeft) {
  auto [a, b, c, gone] = greetAll("Ann", "Bob", "Cyril", "Eva");
  arena({{a, 10, 10}, {b, 13, 10}, {c, 10, 13}, {gone, 35, 25}});
  leave(gone);
  drain();
  now += 67s;

  st.playTick();
  auto msgs = conn(a).take();
  std::vector<std::string> kinds;
  for (const Msg& m : msgs) kinds.push_back(m.T);
  EXPECT_EQ(kinds, (std::vector<std::string>{"met", "met", "met", "end", "lobby", "tick"}));
  EXPECT_EQ(st.meets(), (std::vector<proto::Meet>{{a, b, 67}, {a, c, 67}, {b, c, 67}}));
  EXPECT_EQ(st.phase(), Phase::End);
  const Msg& end = msgs[3];
  EXPECT_EQ(end.Elapsed, 67);
  ASSERT_EQ(end.Players.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(end.Players[i].Group, a);
  EXPECT_EQ(end.Players[3].Group, gone);
  EXPECT_EQ(msgs[4].Phase, "end");
  EXPECT_EQ(logs.back(), "Všichni se našli za 1:07!");
}

TEST_F(Rules, TheRoundEndsOnlyWithTwoOrMoreOnlineOnTheMap) {
  auto a = greet("Ann");
  auto b = greet("Bob");
  arena();
  st.playTick();  // nobody placed
  put(a, 10, 10);
  st.playTick();  // one alone
  EXPECT_EQ(st.phase(), Phase::Game);

  put(b, 10, 11);
  now += 999ms;
  conn(a).lines.clear();
  st.playTick();
  EXPECT_EQ(st.phase(), Phase::End);
  auto end = std::find_if(conn(a).lines.begin(), conn(a).lines.end(),
                          [](const std::string& l) { return l.starts_with("{\"t\":\"end\""); });
  ASSERT_NE(end, conn(a).lines.end());
  EXPECT_EQ(end->find("elapsed"), std::string::npos) << *end;
  EXPECT_EQ(logs.back(), "Všichni se našli za 0:00!");
}

TEST_F(Rules, StartDropsLeaversAndPlacesEverybodyAfresh) {
  auto a = greet("Ann", "tajné");
  auto b = greet("Bob");
  auto c = greet("Cyril");
  leave(c);
  drain();
  send(b, {.T = "start"});  // not the host
  EXPECT_EQ(st.phase(), Phase::Lobby);

  send(a, {.T = "start"});
  EXPECT_EQ(st.phase(), Phase::Game);
  EXPECT_EQ(st.players().size(), 2u);
  EXPECT_EQ(logs.back(), "Hra začala: 2 hráčů, mapa 109×54.");
  auto msgs = conn(b).take();
  ASSERT_EQ(msgs.size(), 2u);
  const Msg& s = msgs[0];
  EXPECT_EQ(s.T, "start");
  EXPECT_EQ(s.Phase, "game");
  EXPECT_EQ(s.W, 109);
  EXPECT_EQ(s.H, 54);
  EXPECT_EQ(s.Cells, st.world()->Cells);
  EXPECT_EQ(s.Players, st.infos());
  EXPECT_EQ(s.Pos.size(), 2u);
  EXPECT_TRUE(s.Meets.empty());
  EXPECT_EQ(msgs[1].T, "lobby");
  EXPECT_EQ(msgs[1].Phase, "game");

  // Each placed player's cave is open and waits, row by row, for the first tick.
  ASSERT_EQ(st.changes().size(), 18u);
  for (int k = 0; k < 2; ++k) {
    const Player& p = player(k == 0 ? a : b);
    EXPECT_GE(p.x, 3);
    EXPECT_LE(p.x, 105);
    EXPECT_GE(p.y, 3);
    EXPECT_LE(p.y, 50);
    for (int i = 0; i < 9; ++i) {
      proto::Change want{p.x - 1 + i % 3, p.y - 1 + i / 3, proto::Open};
      EXPECT_EQ(st.changes()[static_cast<std::size_t>(k * 9 + i)], want);
      EXPECT_EQ(st.world()->At(want.X, want.Y), proto::Open);
    }
  }

  // The one who left comes back as somebody new, placed into the running round alone.
  auto c2 = greet("Cyril");
  EXPECT_EQ(c2, 4);
  EXPECT_EQ(conn(c2).kinds(), (std::vector<std::string>{"welcome", "start", "lobby"}));
  EXPECT_EQ(conn(a).kinds(), (std::vector<std::string>{"start", "lobby", "lobby"}));
  EXPECT_TRUE(player(c2).inGame);
  EXPECT_EQ(st.changes().size(), 27u);
}

TEST_F(Rules, StartDuringARoundBeginsAFreshOne) {
  auto a = greet("Ann");
  auto b = greet("Bob");
  st.start(1);
  put(a, 10, 10);
  put(b, 12, 10);
  player(a).Score = 3;
  step(a, "r", 4);
  st.playTick();
  ASSERT_EQ(player(b).Group, a);
  ASSERT_EQ(st.phase(), Phase::End);
  step(a, "l", 5);  // not queued after the end, yet received
  auto oldCells = st.world()->Cells;
  drain();

  st.start(2);
  EXPECT_EQ(st.phase(), Phase::Game);
  EXPECT_NE(st.world()->Cells, oldCells);
  EXPECT_TRUE(st.meets().empty());
  EXPECT_TRUE(st.met().empty());
  EXPECT_EQ(st.changes().size(), 18u);
  for (auto id : {a, b}) {
    EXPECT_EQ(player(id).Score, 0);
    EXPECT_EQ(player(id).Group, id);
    EXPECT_TRUE(player(id).steps.empty());
    EXPECT_EQ(player(id).seq, id == a ? 5 : 0);  // every step sent so far counts as dealt with
  }
  EXPECT_EQ(conn(b).kinds(), (std::vector<std::string>{"start", "lobby"}));

  // Nobody there: the smallest map and no positions.
  Scene empty;
  empty.st.start();
  EXPECT_EQ(empty.st.world()->W, 109);
  EXPECT_TRUE(empty.st.startMsg().Pos.empty());
  EXPECT_EQ(empty.logs.back(), "Hra začala: 0 hráčů, mapa 109×54.");
}

TEST_F(Rules, AReturningPlayerTakesBackItsRecord) {
  auto a = greet("Ann", "", "liska");
  auto b = greet("Bob");
  arena();
  Player& p = put(a, 7, 8);
  p.Score = 2;
  p.Group = b;
  p.seq = 3;
  p.got = 4;
  p.steps.push_back({proto::DirByKey("u"), 4});
  leave(a);
  EXPECT_EQ(logs.back(), "Odpojil se: Ann");
  drain();
  auto changes = st.changes().size();

  auto again = greet(" ANN", "", "mys");
  EXPECT_EQ(again, a);
  const Player& q = player(a);
  EXPECT_EQ(q.Name, "Ann");
  EXPECT_EQ(q.Animal, "mys");
  EXPECT_TRUE(q.Online);
  using Six = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                         std::int64_t>;
  EXPECT_EQ(Six(q.x, q.y, q.Score, q.Group, q.seq, q.got), Six(7, 8, 2, b, 0, 0));
  EXPECT_TRUE(q.steps.empty());
  EXPECT_EQ(st.changes().size(), changes);  // still placed: no new cave
  EXPECT_EQ(logs.back(), "Přišel: 🐭 Ann (192.0.2.7:40000)");
  auto msgs = conn(a).take();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[1].T, "start");
  EXPECT_EQ(msgs[1].Phase, "game");

  // A connection that never greeted leaves without a trace.
  FakeConn stranger;
  auto logged = logs.size();
  st.leave(stranger);
  EXPECT_EQ(logs.size(), logged);
  EXPECT_EQ(conn(b).kinds(), std::vector<std::string>{"lobby"});  // Ann's return only
}

TEST_F(Rules, GreetingAfterTheEndPlacesOnTheOldMapAndRepeatsTheEndToTheNewcomerAlone) {
  auto [a, b] = greetAll("Ann", "Bob");
  arena({{a, 10, 10}, {b, 11, 10}});
  st.playTick();
  ASSERT_EQ(st.phase(), Phase::End);
  proto::Msg end;
  for (const proto::Msg& m : conn(a).take()) {
    if (m.T == "end") end = m;
  }
  ASSERT_EQ(end.T, "end");
  drain();

  // The newcomer also gets the round's end as everybody got it, after the lobby.
  auto c = greet("Cyril");
  auto msgs = conn(c).take();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[1].T, "start");
  EXPECT_EQ(msgs[1].Phase, "end");
  EXPECT_EQ(msgs[1].Meets, st.meets());
  EXPECT_EQ(msgs[1].Pos.size(), 3u);
  EXPECT_EQ(msgs[2].T, "lobby");
  EXPECT_EQ(msgs[3], end);
  EXPECT_EQ(conn(a).kinds(), std::vector<std::string>{"lobby"});
  EXPECT_EQ(st.changes().size(), 9u);
}

// A round for the overview: two players, a crystal, a latecomer, everybody meeting. With
// lookEveryTick the overview looks after every tick, else once at the end; what it holds at the
// end must not depend on that.
Recording followRound(Scene& s, bool lookEveryTick, std::vector<proto::Cell>* start = nullptr) {
  s.record();
  auto [a, b] = s.greetAll("Ann", "Bob");
  s.st.start(7);
  if (start) *start = s.st.world()->Cells;
  Recording rec;
  auto tick = [&] {
    s.st.playTick();
    if (lookEveryTick) s.recorder.take(rec);
  };
  for (std::int64_t x = 5; x <= 35; ++x) s.set(x, 10, proto::Open);
  s.put(a, 10, 10);
  s.put(b, 30, 10);
  s.set(11, 10, proto::Crystal);
  s.step(a, "r", 1);
  tick();  // Ann takes the crystal
  s.now += 7s;
  s.greet("Cyril");
  tick();  // Cyril is placed somewhere
  s.put(b, 13, 10);
  s.put(3, 16, 10);
  tick();  // everybody meets: the end
  s.recorder.take(rec);
  return rec;
}

TEST_F(Rules, TheOverviewFollowsTheRoundTickByTick) {
  std::vector<proto::Cell> start;
  Recording rec = followRound(*this, true, &start);
  EXPECT_EQ(rec.Round, 1u);
  EXPECT_EQ(std::tie(rec.W, rec.H), std::tie(st.world()->W, st.world()->H));
  EXPECT_EQ(rec.Start, start) << "the map as the round started";
  ASSERT_EQ(rec.Ticks.size(), 3u);
  EXPECT_EQ(rec.IDs, (std::vector<std::int64_t>{1, 2, 3}));
  ASSERT_EQ(rec.Infos.size(), 3u);
  EXPECT_EQ(rec.Infos[2].Name, "Cyril");

  // Tick by tick: whose positions, where, and what changed.
  EXPECT_EQ(rec.Ticks[0].Players, 2u);
  EXPECT_EQ(rec.Ticks[1].Players, 3u);
  EXPECT_EQ(std::vector<std::int16_t>(rec.XY.begin(), rec.XY.begin() + 4),
            (std::vector<std::int16_t>{11, 10, 30, 10}));
  EXPECT_EQ(rec.Ticks[0].XY, 4u);
  EXPECT_EQ(rec.Ticks[1].XY, 10u);
  EXPECT_EQ(rec.Ticks[2].XY, 16u);
  const Player& cyril = player(3);
  EXPECT_EQ(std::vector<std::int16_t>(rec.XY.begin() + 10, rec.XY.end()),
            (std::vector<std::int16_t>{11, 10, 13, 10, 16, 10}));
  EXPECT_EQ(std::tie(cyril.x, cyril.y), std::make_tuple(16, 10));
  const auto dug =
      std::find(rec.Changes.begin(), rec.Changes.end(), proto::Change{11, 10, proto::Open});
  ASSERT_NE(dug, rec.Changes.end());
  EXPECT_LT(dug - rec.Changes.begin(), rec.Ticks[0].Changes) << "the crystal went at tick 1";
  EXPECT_GT(rec.Ticks[1].Changes, rec.Ticks[0].Changes) << "Cyril's cave at tick 2";

  // Scores and groups as they changed, meetings when they happened.
  ASSERT_GE(rec.Events.size(), 3u);
  EXPECT_EQ(rec.Events[0], (Recording::Event{0, 1, 1, true})) << "Ann's crystal";
  EXPECT_EQ(rec.Ticks[1].Events, 1u);
  for (std::size_t i = 1; i < rec.Events.size(); ++i) EXPECT_EQ(rec.Events[i].Group, 1);
  EXPECT_EQ(rec.Ticks[1].Meets, 0u);
  EXPECT_EQ(rec.Ticks[2].Meets, rec.Meets.size());
  EXPECT_EQ(rec.Meets, st.meets());

  // The copy of the room itself.
  recorder.take(rec);
  Look l = st.look();
  EXPECT_EQ(l.Phase, "end");
  EXPECT_EQ(l.Seconds, 7);
  EXPECT_EQ(l.Players, st.infos());
  EXPECT_EQ(l.Pos.size(), 3u);
  EXPECT_EQ(l.Meets, st.meets());
  EXPECT_EQ(rec.Ticks.size(), 3u) << "nothing new since";

  // Looking once at the end gives the same as looking after every tick.
  Scene once;
  Recording whole = followRound(once, false);
  EXPECT_EQ(whole.Ticks, rec.Ticks);
  EXPECT_EQ(whole.XY, rec.XY);
  EXPECT_EQ(whole.Changes, rec.Changes);
  EXPECT_EQ(whole.Events, rec.Events);
  EXPECT_EQ(whole.IDs, rec.IDs);

  // A new round takes the recording's place.
  st.start(8);
  st.playTick();
  recorder.take(rec);
  l = st.look();
  EXPECT_EQ(l.Phase, "game");
  EXPECT_EQ(l.Seconds, 0);
  EXPECT_EQ(rec.Round, 2u);
  EXPECT_EQ(rec.Ticks.size(), 1u);
  EXPECT_EQ(rec.Ticks[0].Players, 3u);
  EXPECT_TRUE(rec.Meets.empty());
}

TEST_F(Rules, WithoutRecordingTheOverviewStillSeesTheRoom) {
  greetAll("Ann", "Bob");
  Recording rec;
  recorder.take(rec);
  Look l = st.look();
  EXPECT_EQ(l.Phase, "lobby");
  EXPECT_EQ(l.Players.size(), 2u);
  EXPECT_TRUE(l.Pos.empty());
  st.start(7);
  st.playTick();
  now += 3s;
  recorder.take(rec);
  l = st.look();
  EXPECT_EQ(l.Phase, "game");
  EXPECT_EQ(l.Seconds, 3);
  EXPECT_EQ(l.Pos.size(), 2u);
  EXPECT_EQ(rec.Round, 0u);
  EXPECT_TRUE(rec.Ticks.empty());
  EXPECT_TRUE(rec.XY.empty());
}

TEST(NextTick, LateTicksAreSkippedNotMadeUp) {
  const Clock::time_point t0(1s);
  const struct {
    Clock::duration now, next;
  } cases[] = {
      {10ms, 50ms}, {49ms, 50ms}, {50ms, 100ms}, {51ms, 100ms}, {120ms, 150ms}, {1000ms, 1050ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextTick(t0, t0 + c.now, 50ms) - t0, c.next)
        << std::chrono::duration_cast<std::chrono::milliseconds>(c.now).count();
  }
}

}  // namespace
}  // namespace tmavina::server
