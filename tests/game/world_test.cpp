// World generation: sizes, the rock ring, determinism, known maps and spawns, spawn squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "game/world.h"

namespace tmavina::game {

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

// FNV-1a of the cells: a map in one number.
std::uint64_t fingerprint(const std::vector<Cell>& cells) {
  std::uint64_t h = 14695981039346656037ull;
  for (Cell c : cells) h = (h ^ c) * 1099511628211ull;
  return h;
}

// What the generator made for fixed seeds when its draws and the order of its rules (rock, then
// open, then crystal) were checked cell by cell. A change to the draws or the rules shows here.
TEST(World, FixedSeedsGiveTheKnownMaps) {
  const struct {
    std::int64_t w, h, seed;
    std::size_t soil, open, rock, crystal;
    std::uint64_t fingerprint;
  } cases[] = {
      {109, 54, 1, 4893, 0, 905, 88, 0x4d0fdfb4ae802c3dull},
      {109, 54, 2, 4962, 3, 823, 98, 0x2f3bef392678f068ull},
      {109, 54, 42, 4975, 1, 809, 101, 0x5019e8a8dc78f5f3ull},
      {109, 54, -5, 4649, 6, 1154, 77, 0x6df5272e34eac3beull},
      {109, 54, 1234567890123, 4892, 0, 902, 92, 0x285f5108dca1f293ull},
      {240, 120, 1, 23969, 13, 4355, 463, 0x8e573eddbfe5d157ull},
      {240, 120, 2, 24557, 9, 3775, 459, 0x5d00cf31ee953dd5ull},
      {240, 120, 42, 24782, 8, 3566, 444, 0x3b2069094489be0full},
      {240, 120, -5, 23925, 18, 4424, 433, 0xc353b1deafff27faull},
      {240, 120, 1234567890123, 24303, 31, 4039, 427, 0x82875684380b5c3bull},
      {7, 7, 1, 22, 0, 24, 3, 0x7069e37ee1be7ec6ull},
      {7, 7, 1234567890123, 24, 0, 24, 1, 0xf4057c23cb0386d2ull},
  };
  for (const auto& c : cases) {
    World world = World::New(c.w, c.h, c.seed);
    auto count = [&](Cell k) {
      return static_cast<std::size_t>(std::count(world.Cells.begin(), world.Cells.end(), k));
    };
    const std::string what =
        std::to_string(c.w) + "×" + std::to_string(c.h) + " seed " + std::to_string(c.seed);
    EXPECT_EQ(count(proto::Soil), c.soil) << what;
    EXPECT_EQ(count(proto::Open), c.open) << what;
    EXPECT_EQ(count(proto::Rock), c.rock) << what;
    EXPECT_EQ(count(proto::Crystal), c.crystal) << what;
    EXPECT_EQ(fingerprint(world.Cells), c.fingerprint) << what;
  }
}

// Spawns on the maps of fixed seeds, one player after another and each alone. A spawn draws all
// its sixty tries, so each point also pins every draw before it.
TEST(World, FixedSeedsGiveTheKnownSpawns) {
  const struct {
    std::int64_t seed;
    std::vector<Point> round;  // taken by the ones before
    std::vector<Point> alone;  // nothing taken
  } cases[] = {
      {7, {{82, 32}, {4, 7}, {40, 36}, {4, 44}}, {{82, 32}, {91, 48}, {76, 29}}},
      {42, {{52, 28}, {104, 6}, {4, 4}, {90, 47}}, {{52, 28}, {16, 49}, {73, 35}}},
      {3, {{10, 17}, {105, 44}, {63, 12}, {49, 49}}, {{10, 17}, {57, 22}, {48, 34}}},
  };
  for (const auto& c : cases) {
    World world = World::New(109, 54, c.seed), alone = world;
    std::vector<Point> taken;
    for (const Point& want : c.round) {
      EXPECT_EQ(world.Spawn(taken), want) << "seed " << c.seed << ", player " << taken.size() + 1;
      taken.push_back(want);
    }
    for (const Point& want : c.alone) EXPECT_EQ(alone.Spawn({}), want) << "seed " << c.seed;
  }
}

TEST(World, SpawnOpensItsSquareAndNothingElse) {
  World world = World::New(109, 54, 7);
  const Point first{82, 32};  // the first try, as nothing is taken
  // Rock and crystal under the square do not matter.
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      world.Set(first.X + dx, first.Y + dy, (dx + dy) % 2 ? proto::Rock : proto::Crystal);
    }
  }
  auto before = world.Cells;
  ASSERT_EQ(world.Spawn({}), first);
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

// Every cell rock, through Set so that spawns see it.
void wall(World& w) {
  for (std::int64_t y = 0; y < w.H; ++y) {
    for (std::int64_t x = 0; x < w.W; ++x) w.Set(x, y, proto::Rock);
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
    const World before = world;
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
    // Same map, same draws: only the choice among the tries changed. A world where no try can
    // join anything, spawning as often, draws on to the same next try.
    EXPECT_EQ(World::New(w, h, c.seed).Cells, before.Cells);
    World walled = before;
    wall(walled);
    std::vector<Point> wtaken;
    for (int i = 0; i < c.players; ++i) wtaken.push_back(walled.Spawn(wtaken));
    wall(world);
    wall(walled);
    EXPECT_EQ(world.Spawn({}), walled.Spawn({})) << c.players << "/" << c.seed;
  }
}

TEST(World, SpawnPrefersATryThatJoinsTheLargestRegionElseKeepsTheFarthest) {
  // The first and the twentieth of the sixty tries of the first spawn on this map.
  const World world = World::New(109, 54, 11);
  const Point first{3, 37}, twentieth{3, 21};
  // Solid rock but one open cell beside the square of the twentieth try, which no earlier try
  // reaches.
  World rock = world;
  wall(rock);
  World pocket = rock;
  pocket.Set(twentieth.X + 2, twentieth.Y, proto::Open);
  EXPECT_EQ(pocket.Spawn({}), twentieth);

  // No try can join anything: the first try, as on any map when nothing is taken yet.
  EXPECT_EQ(rock.Spawn({}), first);
  EXPECT_EQ(rock.At(first.X, first.Y), proto::Open);
}

}  // namespace
}  // namespace tmavina::game
