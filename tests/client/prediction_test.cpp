// The player's own steps, played ahead by the client, against the room that plays them for
// real: on a real map with soil, rock and crystals, the client must have foreseen exactly where
// the room put the player and what it dug.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/support/client.h"
#include "tests/support/rules.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;

TEST(Prediction, AgreesWithTheRoomOnRandomSteps) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    support::Rules room;
    auto conn = std::make_shared<support::FakeConn>();
    auto clock = std::make_shared<ManualClock>();
    Client c{clock};
    auto deliver = [&] {
      for (const proto::Msg& m : conn->take()) TestAccess::Apply(c, m);
    };
    room.st.handle(conn, {.T = proto::kind::Hello, .Name = "Ann"});
    room.st.start(static_cast<std::int64_t>(seed));
    deliver();
    ASSERT_EQ(c.Latest()->Phase, Phase::Game);

    std::mt19937_64 rng(seed);
    std::map<std::int64_t, game::Point> foreseen;  // by step number
    const std::vector<proto::Cell> before = room.st.world()->Cells;
    std::int64_t sent = 0, agreed = 0;
    const server::Player& me = room.st.players().at(c.Latest()->ID);
    for (int i = 0; i < 4000; ++i) {
      switch (rng() % 4) {
        case 0:
        case 1:
          // The room keeps only so many steps waiting; more would be dropped on purpose.
          if (me.steps.size() < server::State::maxSteps) {
            const std::string d(proto::Dirs[rng() % 4].Key);
            if (auto m = TestAccess::Predict(c, Dir(d))) {
              ASSERT_EQ(m->Seq, sent + 1);
              sent = m->Seq;
              auto own = c.Latest()->Me();
              foreseen[sent] = {own->X, own->Y};
              room.st.handle(conn, *m);
            }
          }
          break;
        case 2:
          clock->Advance(std::chrono::milliseconds(rng() % 200));
          break;
        case 3: {
          room.st.tick();
          if (me.seq == sent && sent > 0) {
            // Every step dealt with: the client had foreseen the room's position, and its map,
            // before this tick's changes, already holds what the room dug.
            EXPECT_EQ((game::Point{me.x, me.y}), foreseen.at(sent)) << "step " << sent;
            EXPECT_EQ(c.Latest()->Cells, room.st.world()->Cells) << "step " << sent;
            ++agreed;
          }
          deliver();
          break;
        }
      }
    }
    std::size_t dug = 0;
    for (std::size_t k = 0; k < before.size(); ++k) dug += before[k] != room.st.world()->Cells[k];
    // The walk must have gone somewhere: many steps, checked often, soil dug, crystals found.
    EXPECT_GT(sent, 200) << seed;
    EXPECT_GT(agreed, 200) << seed;
    EXPECT_GT(dug, 50u) << seed;
    EXPECT_GT(me.Score, 0) << seed;
  }
}

}  // namespace
}  // namespace tmavina::client
