// Two bots play a whole round against a real server.
#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <thread>

#include "server/server.h"
#include "tests/support/eventually.h"
#include "tests/support/room.h"
#include "tools/bot.h"

namespace tmavina::bot {
namespace {

using namespace std::chrono_literals;
using support::Eventually;

// Real time, four times as fast, so that the bots' pace does not make the test long.
class FastClock : public client::Clock {
 public:
  client::Time Now() override { return origin + (std::chrono::steady_clock::now() - origin) * 4; }

 private:
  client::Time origin = std::chrono::steady_clock::now();
};

TEST(Fleet, TwoBotsFindEachOtherAndEndTheRound) {
  // The same map on every run.
  auto srv = support::ListeningRoom({.Name = "Boti", .Seeds = [] { return 42; }});
  Fleet fleet({.Addr = "127.0.0.1:" + std::to_string(srv->Port()), .Count = 2},
              std::make_shared<FastClock>());
  ASSERT_EQ(fleet.Connect(), std::nullopt);
  auto cs = fleet.Clients();
  ASSERT_EQ(cs.size(), 2u);
  auto all = [&](const std::function<bool(client::Client&)>& f) {
    return std::all_of(cs.begin(), cs.end(), [&](client::Client* c) { return f(*c); });
  };
  ASSERT_TRUE(Eventually([&] { return srv->Status().second.size() == 2; }, 20s));
  // Each bot with its own animal; the room numbers them in the order their greetings arrive.
  auto present = srv->Status().second;
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, (std::vector<std::string>{"🐜 Bot1", "🪱 Bot2"}));

  srv->Start();
  ASSERT_TRUE(Eventually(
      [&] { return all([](client::Client& c) { return c.Latest()->Pos.size() == 2; }); }, 20s));
  {
    auto shown = cs[0]->Latest();
    const client::View& a = *shown;
    proto::Position other = a.Pos.at(a.ID == 1 ? 2 : 1);
    auto me = *a.Me();
    ASSERT_GT(std::hypot(double(other.X - me.X), double(other.Y - me.Y)), 8.0);
    EXPECT_FALSE(a.IsSeen(other.X, other.Y)) << "a stranger's surroundings stay dark";
  }

  // The test drives the fleet as tmavina-bot does, a beat at a time.
  ASSERT_TRUE(Eventually(
      [&] {
        if (all([](client::Client& c) { return c.Latest()->Phase == client::Phase::End; }))
          return true;
        fleet.Drive();
        return false;
      },
      90s, 20ms))
      << Line(fleet.Total());
  Report r = fleet.Total();
  EXPECT_EQ(r.Meetings, 1);
  EXPECT_EQ(r.Ends, 1);
  EXPECT_EQ(r.Lost, 0);
  EXPECT_GT(r.Steps, 0);
  EXPECT_GT(r.Ticks, 0);
  EXPECT_GT(r.Gap.Median, 0);
  EXPECT_EQ(srv->Status().first, "end");

  // A period from the start is the whole run; the next one is empty, as no ticks run now.
  Report first = fleet.Mark();
  EXPECT_GE(first.Ticks, r.Ticks);
  EXPECT_EQ(first.Meetings, 1);
  EXPECT_GE(first.Gap.Count, r.Gap.Count);
  Report second = fleet.Mark();
  EXPECT_EQ(second.Meetings, 0);
  EXPECT_EQ(second.Gap.Count, 0);

  // Now one group: the other bot's surroundings are in sight too.
  ASSERT_TRUE(Eventually(
      [&] {
        auto shown = cs[0]->Latest();
        const client::View& a = *shown;
        proto::Position other = a.Pos.at(a.ID == 1 ? 2 : 1);
        return other.Group == a.Me()->Group && a.IsSeen(other.X, other.Y);
      },
      20s));
}

}  // namespace
}  // namespace tmavina::bot
