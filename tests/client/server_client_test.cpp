// Real clients against a real server on loopback, at free ports.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "server/server.h"
#include "tests/support/client.h"
#include "tests/support/room.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;
using support::Eventually;

class Room : public ::testing::Test {
 protected:
  // The same map on every run.
  std::unique_ptr<server::Server> srv =
      support::ListeningRoom({.Name = "Třída 3.B", .Token = "tajne", .Seeds = [] { return 42; }});
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

  std::unique_ptr<Client> join(const std::string& name, const std::string& token = "",
                               std::function<void(const proto::Msg&)> watch = nullptr) {
    auto [c, err] = Dial("127.0.0.1:" + std::to_string(srv->Port()), name, "jezek", token,
                         {.Clock = clock, .Applied = std::move(watch)});
    EXPECT_FALSE(err) << err.message();
    return std::move(c);
  }
  static bool until(Client&, const std::function<bool()>& pred) {
    return Eventually([&] { return pred(); });
  }
  static std::pair<std::int64_t, std::int64_t> me(Client& c) {
    auto p = c.Latest()->Me();
    return p ? std::pair{p->X, p->Y} : std::pair<std::int64_t, std::int64_t>{-1, -1};
  }
  // Where the server last put player id, as another client sees it.
  static std::pair<std::int64_t, std::int64_t> seenBy(Client& c, std::int64_t id) {
    auto v = c.Latest();
    auto it = v->Pos.find(id);
    return it == v->Pos.end() ? std::pair<std::int64_t, std::int64_t>{-1, -1}
                              : std::pair{it->second.X, it->second.Y};
  }
};

TEST_F(Room, GreetingLobbyAndRoundAreMirrored) {
  auto host = join("Ája", "tajne");
  ASSERT_TRUE(host);
  ASSERT_TRUE(until(*host, [&] { return host->Latest()->Players.size() == 1; }));
  auto guest = join("Bára");
  ASSERT_TRUE(guest);
  ASSERT_TRUE(until(*host, [&] { return host->Latest()->Players.size() == 2; }));
  ASSERT_TRUE(until(*guest, [&] { return guest->Latest()->Players.size() == 2; }));
  {
    EXPECT_EQ(host->Latest()->ID, 1);
    EXPECT_TRUE(host->Latest()->Host);
    EXPECT_EQ(host->Latest()->Room, "Třída 3.B");
    EXPECT_EQ(host->Latest()->Phase, Phase::Lobby);
    EXPECT_EQ(host->Latest()->W, 0);
    EXPECT_EQ(host->Latest()->Players[1].Name, "Bára");
  }
  EXPECT_EQ((std::pair{guest->Latest()->ID, guest->Latest()->Host}),
            (std::pair<std::int64_t, bool>{2, false}));
  EXPECT_EQ(host->Addr(), "127.0.0.1:" + std::to_string(srv->Port()));

  guest->Start();  // not the host: ignored
  host->Start();
  for (Client* c : {host.get(), guest.get()}) {
    ASSERT_TRUE(until(*c, [&] { return c->Latest()->W > 0 && c->Latest()->Pos.size() == 2; }));
    EXPECT_EQ(c->Latest()->Phase, Phase::Game);
    EXPECT_EQ(c->Latest()->W, 109);
    EXPECT_EQ(c->Latest()->H, 54);
    EXPECT_EQ(c->Latest()->Cells.size(), 109u * 54u);
    auto own = c->Latest()->Me();
    ASSERT_TRUE(own);
    EXPECT_EQ(c->Latest()->At(own->X, own->Y), proto::Open) << "placed in an opened cave";
    EXPECT_TRUE(c->Latest()->IsSeen(own->X, own->Y - 3));  // spawns keep 3 cells from the edge
    EXPECT_EQ(c->Latest()->Group(), (std::pair{1, 2}));
  }
  EXPECT_EQ(srv->Status().first, "game");
  // Both mirrors hold the same map and the same positions.
  std::vector<proto::Cell> cells = host->Latest()->Cells;
  EXPECT_EQ(guest->Latest()->Cells, cells);
  EXPECT_EQ(seenBy(*guest, 1), me(*host));
}

TEST_F(Room, PredictionHoldsWhileTheServerLagsAndYieldsWhenItCatchesUp) {
  // The own entry after every tick that arrives once all steps have been sent.
  struct Seen {
    std::int64_t q, x, y;
  };
  std::mutex mu;
  std::vector<Seen> ticks;
  std::atomic<bool> sent = false;
  Client* ap = nullptr;
  auto a = join("Ája", "", [&](const proto::Msg& m) {
    if (m.T != "tick" || !sent) return;
    auto own = ap->Latest()->Me();
    std::lock_guard lock(mu);
    if (own) ticks.push_back({own->Seq, own->X, own->Y});
  });
  ap = a.get();
  auto b = join("Bára");
  ASSERT_TRUE(a && b);
  a->Move(Dir("r"));  // in the lobby: waits, and the round's start drops it
  ASSERT_TRUE(until(*b, [&] { return b->Latest()->Players.size() == 2; }));
  srv->Start();
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->W > 0 && a->Latest()->Me().has_value(); }));
  ASSERT_TRUE(until(*b, [&] { return b->Latest()->Pos.size() == 2; }));
  auto [x, y] = me(*a);
  EXPECT_EQ(TestAccess::Want(*a), "");
  EXPECT_EQ(a->StepsSent(), 0);

  // Within the opened cave: 40 steps right and left end where they began, then 11 more end one
  // to the right. The server queues at most 16 waiting steps and drops the rest, so it applies
  // an even number of the first 40 and leaves the player at x.
  for (int i = 0; i < 51; ++i) {
    a->Move(Dir(i % 2 == 0 ? "r" : "l"));
    TestAccess::Drain(*a);  // taken up before the clock moves on, as with a real clock
    clock->Advance(150ms);
  }
  sent = true;
  ASSERT_EQ(a->StepsSent(), 51);
  EXPECT_EQ(me(*a), (std::pair{x + 1, y})) << "predicted";

  ASSERT_TRUE(until(*a, [&] {
    auto v = a->Latest();
    return v->Pos.at(v->ID).Seq == 51;
  }));
  EXPECT_EQ(me(*a), (std::pair{x, y})) << "the server's word, though it differs";
  // Both joined at once: the room numbered them in the order their greetings arrived.
  const std::int64_t aID = a->Latest()->ID;
  ASSERT_TRUE(Eventually([&] { return seenBy(*b, aID) == std::pair{x, y}; }));

  std::lock_guard lock(mu);
  int lagging = 0;
  for (const Seen& t : ticks) {
    if (t.q == 51) break;
    ++lagging;
    EXPECT_EQ(t.x, x + 1) << "q " << t.q;
  }
  EXPECT_GE(lagging, 1) << "the server needs several ticks for its queue";
}

TEST_F(Room, StepsArePacedOnTheClientsClock) {
  // Read off the ticks: how many steps the room has dealt with is no news for the screens, so
  // the view need not carry it.
  std::atomic<std::int64_t> dealt = 0;
  auto a = join("Ája", "", [&](const proto::Msg& m) {
    if (m.T == "tick" && m.Pos.size() == 1) dealt = m.Pos[0].Seq;
  });
  ASSERT_TRUE(a);
  srv->Start();
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->Me().has_value(); }));
  auto [x, y] = me(*a);
  a->Move(Dir("r"));
  a->Move(Dir("l"));  // too soon: waits for the walker
  ASSERT_TRUE(Eventually([&] { return dealt == 1; }));
  EXPECT_EQ(me(*a), (std::pair{x + 1, y}));
  EXPECT_EQ(TestAccess::Want(*a), "l");
  clock->Advance(150ms);
  ASSERT_TRUE(Eventually([&] { return dealt == 2; }));
  EXPECT_EQ(me(*a), (std::pair{x, y}));
}

TEST_F(Room, TheSeedSourceChoosesEachRoundsMap) {
  std::atomic<std::int64_t> seed = 7;
  srv->Seeds = [&] { return seed.load(); };
  std::atomic<int> starts = 0;
  std::mutex mu;
  std::vector<proto::Cell> sent;  // the map of the last "start", as it came
  auto a = join("Ája", "", [&](const proto::Msg& m) {
    if (m.T != proto::kind::Start) return;
    std::lock_guard lock(mu);
    sent = m.Cells;
    ++starts;
  });
  ASSERT_TRUE(a);
  // A round's map as the client shows it: the view is published after the whole read that
  // brought the "start", so it is waited for too.
  auto roundCells = [&](int round) {
    srv->Start();
    EXPECT_TRUE(Eventually([&] { return starts == round; }));
    std::vector<proto::Cell> map;
    {
      std::lock_guard lock(mu);
      map = sent;
    }
    EXPECT_TRUE(Eventually([&] { return a->Latest()->Cells == map; }));
    return a->Latest()->Cells;
  };
  auto first = roundCells(1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(roundCells(2), first) << "the same seed and players give the same map";
  seed = 8;
  EXPECT_NE(roundCells(3), first);
}

TEST_F(Room, ServerGoingAwayEndsTheConnectionPlainly) {
  auto a = join("Ája");
  ASSERT_TRUE(a);
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->Players.size() == 1; }));
  srv.reset();
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->Err.has_value(); }));
  EXPECT_EQ(*a->Latest()->Err, "spojení se serverem se přerušilo");
}

TEST_F(Room, ServerGoingAwayMidRoundLeavesNothingHanging) {
  auto a = join("Ája");
  ASSERT_TRUE(a);
  srv->Start();
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->Me().has_value(); }));
  a->Move(Dir("r"));
  std::thread closer([&] { a->Close(); });
  srv.reset();
  closer.join();
  ASSERT_TRUE(until(*a, [&] { return a->Latest()->Err.has_value(); }));
  EXPECT_EQ(a->Latest()->Err->rfind("spojení se serverem se přerušilo", 0), 0u);
  a.reset();
}

}  // namespace
}  // namespace tmavina::client
