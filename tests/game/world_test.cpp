// World generation: sizes, the rock ring, determinism, the order of rules and draws, spawns.
#include <gtest/gtest.h>

#include "game/world.h"

namespace tmavina::game {

// Replays the generator of a world so the tests know which draws it makes.
struct WorldPeek {
  static std::int64_t intn(World& w, std::int64_t n) { return w.intn(n); }
  static double real(World& w) { return w.real(); }
  static std::vector<double> noise(World& w, std::int64_t a, std::int64_t b) {
    return w.noise(a, b);
  }
  static bool sameGenerator(const World& a, const World& b) { return a.rng == b.rng; }
  // A world of this size whose generator is where New starts it.
  static World fresh(std::int64_t w, std::int64_t h, std::int64_t seed) {
    World out;
    out.W = w;
    out.H = h;
    out.rng.seed(static_cast<std::uint64_t>(seed));
    return out;
  }
};

namespace {

using proto::Cell;

TEST(SizeFor, GrowsWithPlayersBetweenTheSmallestAndLargestMap) {
  const struct {
    std::int64_t players, w, h;
  } cases[] = {{0, 109, 54},  {6, 109, 54},  {7, 112, 56},   {8, 120, 60},   {10, 134, 67},
               {16, 169, 84}, {20, 189, 94}, {31, 236, 118}, {32, 240, 120}, {100, 240, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(SizeFor(c.players), std::make_pair(c.w, c.h)) << c.players << " players";
  }
}

TEST(World, TheBorderIsRockAndSoIsEverythingOutside) {
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{109, 54}, {240, 120}, {7, 7}}) {
    for (std::int64_t seed : {0LL, 1LL, -5LL, 1234567890123LL}) {
      World world = World::New(w, h, seed);
      ASSERT_EQ(world.Cells.size(), static_cast<std::size_t>(w * h));
      for (std::int64_t x = 0; x < w; ++x) {
        ASSERT_EQ(world.At(x, 0), proto::Rock);
        ASSERT_EQ(world.At(x, h - 1), proto::Rock);
      }
      for (std::int64_t y = 0; y < h; ++y) {
        ASSERT_EQ(world.At(0, y), proto::Rock);
        ASSERT_EQ(world.At(w - 1, y), proto::Rock);
      }
      for (auto [x, y] : {std::pair<std::int64_t, std::int64_t>{-1, 0}, {w, 0}, {0, -1}, {0, h}}) {
        EXPECT_EQ(world.At(x, y), proto::Rock);
      }
      for (Cell c : world.Cells) ASSERT_LE(c, proto::Crystal);
    }
  }
}

TEST(World, TheSameSeedGivesTheSameMapAndSpawnPoints) {
  World a = World::New(109, 54, 42), b = World::New(109, 54, 42);
  EXPECT_EQ(a.Cells, b.Cells);
  std::vector<Point> taken;
  for (int i = 0; i < 6; ++i) {
    Point p = a.Spawn(taken);
    EXPECT_EQ(b.Spawn(taken), p);
    taken.push_back(p);
  }
  EXPECT_EQ(a.Cells, b.Cells);
  EXPECT_NE(World::New(109, 54, 43).Cells, World::New(109, 54, 42).Cells);
}

// Every cell follows from the two noise layers and one draw per remaining cell, in row order:
// rock first, then open, then crystal or soil.
TEST(World, CellsFollowTheLayersRockBeforeOpen) {
  bool rockOverOpen = false;
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    const std::int64_t w = 109, h = 54;
    World world = World::New(w, h, seed);
    World replay = WorldPeek::fresh(w, h, seed);
    auto l1 = WorldPeek::noise(replay, 9, 4);
    auto l2 = WorldPeek::noise(replay, 7, 3);
    for (std::int64_t y = 1; y < h - 1; ++y) {
      for (std::int64_t x = 1; x < w - 1; ++x) {
        auto i = static_cast<std::size_t>(x + y * w);
        ASSERT_GE(l1[i], 0.0);
        ASSERT_LT(l1[i], 1.0);
        Cell want = proto::Soil;
        if (l1[i] > 0.7) {
          want = proto::Rock;
          rockOverOpen = rockOverOpen || l2[i] < 0.07;
        } else if (l2[i] < 0.07) {
          want = proto::Open;
        } else if (WorldPeek::real(replay) < 0.018) {
          want = proto::Crystal;
        }
        ASSERT_EQ(world.At(x, y), want) << "seed " << seed << " at " << x << "," << y;
      }
    }
    // Spawns draw on from where generation stopped.
    EXPECT_TRUE(WorldPeek::sameGenerator(world, replay));
  }
  EXPECT_TRUE(rockOverOpen) << "no cell had both layers past their thresholds";
}

TEST(World, SpawnOnAnEmptyMapTakesTheFirstTryAndOpensItsSquare) {
  World world = World::New(109, 54, 7);
  World replay = world;
  Point first{3 + WorldPeek::intn(replay, 103), 3 + WorldPeek::intn(replay, 48)};
  for (int i = 1; i < 60; ++i) {
    WorldPeek::intn(replay, 103);
    WorldPeek::intn(replay, 48);
  }
  // Rock and crystal under the square do not matter.
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      world.Set(first.X + dx, first.Y + dy, (dx + dy) % 2 ? proto::Rock : proto::Crystal);
    }
  }
  auto before = world.Cells;
  EXPECT_EQ(world.Spawn({}), first);
  EXPECT_TRUE(WorldPeek::sameGenerator(world, replay)) << "all sixty tries are drawn";
  for (std::int64_t y = 0; y < world.H; ++y) {
    for (std::int64_t x = 0; x < world.W; ++x) {
      bool inSquare = std::abs(x - first.X) <= 1 && std::abs(y - first.Y) <= 1;
      Cell was = before[static_cast<std::size_t>(x + y * world.W)];
      ASSERT_EQ(world.At(x, y), inSquare ? proto::Open : was) << x << "," << y;
    }
  }
}

TEST(World, SpawnsStayThreeCellsInsideAndApart) {
  for (std::int64_t seed = 0; seed < 100; ++seed) {
    World world = World::New(109, 54, seed);
    std::vector<Point> taken;
    for (int i = 0; i < 8; ++i) {
      Point p = world.Spawn(taken);
      ASSERT_GE(p.X, 3);
      ASSERT_LE(p.X, 105);
      ASSERT_GE(p.Y, 3);
      ASSERT_LE(p.Y, 50);
      taken.push_back(p);
    }
    // Two players alone on the map start far from each other.
    EXPECT_GT(std::hypot(taken[0].X - taken[1].X, taken[0].Y - taken[1].Y), 12.0);
    for (std::int64_t x = 0; x < 109; ++x) ASSERT_EQ(world.At(x, 0), proto::Rock);
  }
}

}  // namespace
}  // namespace tmavina::game
