// World generation: sizes, the rock ring, determinism, the order of rules and draws, spawns.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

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

// The region of non-rock cells (four-way steps) of every cell; -1 for rock.
std::vector<int> regions(const World& w) {
  std::vector<int> id(w.Cells.size(), -1);
  int next = 0;
  for (std::int64_t s = 0; s < static_cast<std::int64_t>(w.Cells.size()); ++s) {
    if (w.Cells[s] == proto::Rock || id[s] != -1) continue;
    std::deque<std::int64_t> q{s};
    id[s] = next;
    while (!q.empty()) {
      std::int64_t i = q.front(), x = i % w.W, y = i / w.W;
      q.pop_front();
      for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
        std::int64_t j = nx + ny * w.W;
        if (w.At(nx, ny) == proto::Rock || id[j] != -1) continue;
        id[j] = next;
        q.push_back(j);
      }
    }
    ++next;
  }
  return id;
}

// Seeds whose rounds used to open a spawn square in solid rock, walling a player in for good,
// and a few that never did.
TEST(World, EverySpawnCanReachEveryOther) {
  const struct {
    int players;
    std::int64_t seed;
  } cases[] = {{2, 74}, {2, 92}, {2, 114}, {2, 1},  {8, 3},   {8, 8},   {8, 17},
               {8, 2},  {32, 5}, {32, 6},  {32, 7}, {32, 12}, {32, 19}, {32, 1}};
  for (const auto& c : cases) {
    auto [w, h] = SizeFor(c.players);
    World world = World::New(w, h, c.seed);
    World replay = world;
    std::vector<Point> taken;
    for (int i = 0; i < c.players; ++i) taken.push_back(world.Spawn(taken));
    std::vector<int> id = regions(world);
    const int first = id[static_cast<std::size_t>(taken[0].X + taken[0].Y * w)];
    EXPECT_GT(std::count(id.begin(), id.end(), first), 9) << c.players << "/" << c.seed;
    for (const Point& p : taken) {
      EXPECT_EQ(id[static_cast<std::size_t>(p.X + p.Y * w)], first)
          << c.players << " players, seed " << c.seed << ": (" << p.X << "," << p.Y
          << ") is cut off";
    }
    // Same map, same draws: only the choice among the tries changed.
    EXPECT_EQ(World::New(w, h, c.seed).Cells, replay.Cells);
    for (int i = 0; i < c.players * 60; ++i) {
      WorldPeek::intn(replay, w - 6);
      WorldPeek::intn(replay, h - 6);
    }
    EXPECT_TRUE(WorldPeek::sameGenerator(world, replay));
  }
}

TEST(World, SpawnPrefersATryThatJoinsTheLargestRegionElseKeepsTheFarthest) {
  World world = World::New(109, 54, 11);
  World replay = world;
  std::vector<Point> tries;
  for (int i = 0; i < 60; ++i) {
    std::int64_t x = 3 + WorldPeek::intn(replay, 103);
    tries.push_back({x, 3 + WorldPeek::intn(replay, 48)});
  }
  // Solid rock but one open cell beside the square of the twentieth try.
  World rock = world;
  std::fill(rock.Cells.begin(), rock.Cells.end(), proto::Rock);
  World pocket = rock;
  pocket.Set(tries[20].X + 2, tries[20].Y, proto::Open);
  auto reaches = [&](const Point& p) {
    std::int64_t dx = std::abs(p.X - tries[20].X - 2), dy = std::abs(p.Y - tries[20].Y);
    return dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2);
  };
  std::size_t want = 0;
  while (!reaches(tries[want])) ++want;
  ASSERT_LE(want, 20u);
  EXPECT_EQ(pocket.Spawn({}), tries[want]);

  // No try can join anything: the first try, as on any map when nothing is taken yet.
  EXPECT_EQ(rock.Spawn({}), tries[0]);
  EXPECT_EQ(rock.At(tries[0].X, tries[0].Y), proto::Open);
}

}  // namespace
}  // namespace tmavina::game
