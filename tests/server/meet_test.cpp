// Meetings found by buckets against meetings found by comparing every pair: the same pairs in
// the same order, and so the same "met" lines, groups and ends on seeded rounds.
#include <gtest/gtest.h>

#include <random>

#include "server/state.h"
#include "tests/support/arena.h"
#include "tests/support/rules.h"

namespace tmavina::server {
namespace {

using namespace std::chrono_literals;

using support::FakeConn;

TEST(ClosePairs, SameAsEveryPair) {
  std::mt19937_64 rng(3);
  std::vector<std::vector<game::Point>> sets = {
      {},
      {{5, 5}},
      {{0, 0}, {6, 0}, {0, 6}, {4, 4}, {5, 4}, {6, 1}, {0, 0}},  // the edge of reach, twice one
                                                                 // cell
      {{-7, -7}, {-1, -1}, {5, 5}, {11, 11}},                    // across bucket borders
      {{0, 0}, {100000, 0}, {100003, 4}},                        // wider than any map
  };
  for (int n : {50, 300, 600}) {
    std::vector<game::Point> at;
    for (int i = 0; i < n; ++i)
      at.push_back(
          {static_cast<std::int64_t>(rng() % 240), static_cast<std::int64_t>(rng() % 120)});
    sets.push_back(at);
  }
  for (const auto& at : sets) {
    EXPECT_EQ(closePairs(at, 6), closePairsAll(at, 6)) << at.size() << " points";
  }
}

// The same room twice, one finding meetings by buckets, the other by every pair.
struct Twin : support::Rules {
  std::vector<std::shared_ptr<FakeConn>> conns;

  Twin(bool grid, int players, std::int64_t seed)
      : Rules("Třída", "", {.findPairs = grid ? closePairs : closePairsAll}) {
    door.limits.GreetBurst = 1000;
    door.limits.NewPerRound = 1000;
    for (int i = 0; i < players; ++i) {
      // Only the first one keeps its lines: a big room sends a lot.
      auto c = std::make_shared<FakeConn>("192.0.2.9:4000", i == 0);
      st.handle(c, {.T = proto::kind::Hello, .Name = "Hráč " + std::to_string(i)});
      conns.push_back(c);
    }
    st.start(seed);
  }
};

// Runs both rooms through the same ticks of random steps; what everybody was sent.
std::pair<std::vector<std::string>, std::vector<std::string>> play(
    int players, std::int64_t seed, int ticks,
    const std::function<void(State&, int)>& scene = nullptr) {
  Twin grid(true, players, seed), all(false, players, seed);
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  std::int64_t seq = 0;
  for (int t = 0; t < ticks && grid.st.phase() == Phase::Game; ++t) {
    ++seq;
    for (int i = 0; i < players; ++i) {
      const std::string d(proto::Dirs[rng() % 4].Key);
      for (Twin* tw : {&grid, &all})
        tw->st.handle(tw->conns[i], {.T = proto::kind::Step, .D = d, .Seq = seq});
    }
    if (scene) {
      scene(grid.st, t);
      scene(all.st, t);
    }
    grid.st.step();
    all.st.step();
  }
  return {grid.conns.front()->lines, all.conns.front()->lines};
}

std::size_t count(const std::vector<std::string>& lines, std::string_view kind) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.starts_with("{\"t\":\"" + std::string(kind) + "\"");
  return n;
}

TEST(ClosePairs, SeededRoundsMeetAsWithEveryPair) {
  // Two players brought together on the tenth tick.
  auto [g2, a2] = play(2, 11, 40, [](State& st, int t) {
    if (t != 10) return;
    const Player& first = st.players().at(1);
    support::Place(st, 2, first.x + 3, first.y);
  });
  EXPECT_EQ(g2, a2);
  EXPECT_EQ(count(g2, proto::kind::Met), 1u);

  // Three within reach of each other in one tick: three "met" lines, then the end.
  auto [g3, a3] = play(3, 12, 40, [](State& st, int t) {
    if (t != 5) return;
    const Player& first = st.players().at(1);
    const std::int64_t x = first.x, y = first.y;
    for (std::int64_t id = 1; id <= 3; ++id) support::Place(st, id, x + id - 1, y + 2 * (id - 1));
  });
  EXPECT_EQ(g3, a3);
  EXPECT_EQ(count(g3, proto::kind::Met), 3u);
  EXPECT_EQ(count(g3, proto::kind::End), 1u);

  // A big room, where spawns already stand close and the walk brings more.
  auto [g300, a300] = play(300, 13, 60);
  EXPECT_EQ(g300, a300);
  EXPECT_GT(count(g300, proto::kind::Met), 20u);
}

}  // namespace
}  // namespace tmavina::server
