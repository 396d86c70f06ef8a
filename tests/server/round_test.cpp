// Rounds through real sockets: the order of messages on the wire, late greetings, steps on the
// live tick, meetings and the end. Scenes that walking would take long to reach are set up
// through the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "server/server.h"
#include "tests/support/arena.h"
#include "tests/support/eventually.h"
#include "tests/support/peer.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::server {
namespace {

using namespace std::chrono_literals;
using proto::Msg;
using support::PosOf;

class Round : public ::testing::Test {
 protected:
  std::shared_ptr<support::LogLines> logs = std::make_shared<support::LogLines>();
  // The same maps on every run.
  std::unique_ptr<Server> srv = support::ListeningRoom(
      {.Token = "tajné", .Seeds = [n = 41]() mutable { return ++n; }, .Log = logs});

  bool logged(std::string_view prefix) { return logs->Has(prefix); }
  std::unique_ptr<Wire> greet(const std::string& name, const std::string& token = "") {
    return Greeted(srv->Port(), name, token);
  }

  // Waits until the room's clock has beaten n more times, whatever the phase.
  void ticksPass(std::uint64_t n) {
    auto ticks = [&] {
      std::uint64_t t = 0;
      ServerPeer::with(*srv, [&](State& st) { t = st.ticks(); });
      return t;
    };
    const std::uint64_t from = ticks();
    ASSERT_TRUE(support::Eventually([&] { return ticks() >= from + n; }));
  }

  // Moves players (ID, x, y) all within one locked step, so no tick sees half the scene.
  void teleport(std::initializer_list<std::array<std::int64_t, 3>> moves) {
    ServerPeer::with(*srv, [&](State& st) {
      for (auto [id, x, y] : moves) {
        support::Place(st, id, x, y);
      }
    });
  }
};

TEST_F(Round, StartLateGreetingAndAStartDuringTheRound) {
  auto host = greet("Ann", "tajné");
  host->next();
  auto b = greet("Bob");
  b->next();
  host->next();

  host->send({.T = "start"});
  for (Wire* w : {host.get(), b.get()}) {
    Msg s = w->next();
    ASSERT_EQ(s.T, "start");
    EXPECT_EQ(s.Phase, "game");
    EXPECT_EQ(std::tie(s.W, s.H), std::make_tuple(109, 54));
    EXPECT_EQ(s.Cells.size(), 109u * 54u);
    EXPECT_EQ(s.Pos.size(), 2u);
    EXPECT_EQ(s.Players.size(), 2u);
    Msg l = w->next();
    EXPECT_EQ(l.T, "lobby");
    EXPECT_EQ(l.Phase, "game");
  }
  EXPECT_TRUE(logged("Hra začala: 2 hráčů, mapa 109×54."));
  // The first tick repeats both opened caves.
  Msg t = b->next();
  ASSERT_EQ(t.T, "tick");
  EXPECT_EQ(t.Ch.size(), 18u);
  EXPECT_EQ(t.Pos.size(), 2u);

  // A late player gets the map alone; the others learn of its cave with a tick.
  auto c = greet("Cyril");
  Msg s = c->next();
  ASSERT_EQ(s.T, "start");
  EXPECT_EQ(s.Phase, "game");
  ASSERT_EQ(s.Pos.size(), 3u);
  proto::Position cp = PosOf(s, 3);
  EXPECT_EQ(cp.Group, 3);
  EXPECT_EQ(c->next().Players.size(), 3u);
  EXPECT_EQ(c->next().T, "tick");  // no "end" of an earlier round
  EXPECT_EQ(host->until("lobby").Players.size(), 3u);
  t = host->until("tick");
  ASSERT_EQ(t.Ch.size(), 9u);
  EXPECT_EQ(t.Ch[0], (proto::Change{cp.X - 1, cp.Y - 1, proto::Open}));
  EXPECT_EQ(t.Ch[8], (proto::Change{cp.X + 1, cp.Y + 1, proto::Open}));
  EXPECT_EQ(PosOf(t, 3), cp);

  // The console's "nova" in the middle of the round: a new map for everybody.
  srv->Start();
  Msg again = b->until("start");
  EXPECT_EQ(again.Phase, "game");
  EXPECT_EQ(again.Pos.size(), 3u);
  EXPECT_NE(again.Cells, s.Cells);
  EXPECT_EQ(b->next().T, "lobby");
  EXPECT_EQ(srv->Status().first, "game");
}

TEST_F(Round, StepsDigCollectAndReportWhatWasDealtWith) {
  auto a = greet("Ann");
  auto b = greet("Bob");
  srv->Start();
  Msg s = a->until("start");
  proto::Position me = PosOf(s, 1);
  ASSERT_EQ(me.ID, 1);
  ServerPeer::with(*srv, [&](State& st) {
    support::SetCell(st, me.X + 1, me.Y, proto::Crystal);
    support::SetCell(st, me.X + 2, me.Y, proto::Rock);
  });

  a->send({.T = "step", .D = "r", .Seq = 1});
  // The crystal's message comes right before the tick that shows it.
  Msg m = a->until("msg");
  EXPECT_EQ(m.Text, "Krystal! Máš jich 1.");
  Msg t = a->next();
  ASSERT_EQ(t.T, "tick");
  EXPECT_NE(std::find(t.Ch.begin(), t.Ch.end(), proto::Change{me.X + 1, me.Y, proto::Open}),
            t.Ch.end());
  EXPECT_EQ(PosOf(t, 1), (proto::Position{1, me.X + 1, me.Y, 1, 1, true, 1}));

  // Into rock, then an unknown direction: neither moves, both are dealt with.
  a->send({.T = "step", .D = "r", .Seq = 2});
  a->send({.T = "step", .D = "R", .Seq = 3});
  for (int i = 0; i < 100 && PosOf(t, 1).Seq != 3; ++i) t = a->until("tick");
  EXPECT_EQ(PosOf(t, 1), (proto::Position{1, me.X + 1, me.Y, 1, 1, true, 3}));
  // Bob sees the same, once his ticks catch up.
  Msg seen = b->until("tick");
  for (int i = 0; i < 100 && PosOf(seen, 1).Seq != 3; ++i) seen = b->until("tick");
  EXPECT_EQ(PosOf(seen, 1), PosOf(t, 1));
}

TEST_F(Round, MeetingsEndTheRoundAndTheTickStops) {
  auto a = greet("Ann");
  auto b = greet("Bob");
  auto c = greet("Cyril");
  srv->Start();
  a->until("start");

  teleport({{1, 20, 20}, {2, 26, 20}, {3, 80, 40}});  // Ann and Bob exactly 6 apart
  Msg met = a->until("met");
  EXPECT_EQ(met.Meets.size(), 1u);
  EXPECT_EQ(std::minmax(met.Meets[0].A, met.Meets[0].B), std::minmax<std::int64_t>(1, 2));
  EXPECT_EQ(a->next().T, "tick");

  // The round has run for 57 s by now.
  ServerPeer::with(*srv, [](State& st) { support::StartedAgo(st, 57s); });
  teleport({{3, 24, 25}});  // 6.4 from Ann, 5.4 from Bob
  met = a->until("met");
  EXPECT_EQ(std::minmax(met.Meets[0].A, met.Meets[0].B), std::minmax<std::int64_t>(2, 3));
  Msg end = a->next();
  ASSERT_EQ(end.T, "end");
  EXPECT_EQ(end.Elapsed, 57);
  ASSERT_EQ(end.Players.size(), 3u);
  for (const auto& p : end.Players) EXPECT_EQ(p.Group, end.Players[0].Group);
  Msg l = a->next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Phase, "end");
  EXPECT_EQ(a->next().T, "tick");
  EXPECT_TRUE(logged("Setkání: Ann + Bob"));
  EXPECT_TRUE(logged("Všichni se našli za 0:57!"));

  // The clock beats on, and a greeting is the very next thing anybody hears.
  ticksPass(4);
  auto d = greet("Dana");
  Msg s = d->next();
  EXPECT_EQ(s.T, "start");
  EXPECT_EQ(s.Phase, "end");
  EXPECT_EQ(s.Meets.size(), 2u);
  EXPECT_EQ(s.Pos.size(), 4u);
  l = d->next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Phase, "end");
  // The round's result as everybody got it, to the latecomer alone: its end box shows 0:57.
  Msg late = d->next();
  ASSERT_EQ(late.T, "end");
  EXPECT_EQ(late.Elapsed, 57);
  EXPECT_EQ(late.Players, end.Players);
  l = a->next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Players.size(), 4u);
  // Still no tick: after more beats, Dana leaving is the next line.
  ticksPass(4);
  d.reset();
  l = a->next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_FALSE(l.Players[3].Online);
}

}  // namespace
}  // namespace tmavina::server
