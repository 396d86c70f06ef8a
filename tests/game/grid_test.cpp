// The map as a player knows it: what fits, what a change does, and the sight disc.
#include "game/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tmavina::game {
namespace {

// Pins how a Grid is sized, changed and lit, by building small maps and comparing their cells and
// seen marks with known answers. Reset sets the size and the cells, Apply overwrites single cells,
// and Reveal marks a disc around a point and reports whether that added anything. Marks add up
// over the life of a map, so each edge case below counts them on a fresh one.
constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();

Grid soil(std::int64_t w, std::int64_t h) {
  Grid g;
  EXPECT_TRUE(
      g.Reset(w, h, std::vector<proto::Cell>(static_cast<std::size_t>(w * h), proto::Soil)));
  return g;
}

std::size_t seen(const Grid& g) {
  return static_cast<std::size_t>(std::count(g.Seen.begin(), g.Seen.end(), 1));
}

TEST(Grid, OnlyCellsThatMakeTheSizeMakeAMap) {
  struct Case {
    std::int64_t w, h;
    std::size_t cells;
    bool fits;
  } cases[] = {
      {3, 2, 6, true},    {1, 1, 1, true},           {3, 2, 5, false},
      {3, 2, 7, false},   {0, 4, 0, false},          {-2, -3, 6, false},
      {big, 2, 6, false}, {big / 2 + 1, 2, 2, false}};  // w × h wraps around to 0 on 64 bits
  for (const Case& k : cases) {
    // The grid starts as a 2×2 map with marks, so a refused Reset has to clear what was there: W ×
    // H must come to 0, not stay at 4. The sign matters by itself, since -2 × -3 does make 6.
    Grid g = soil(2, 2);
    g.Reveal(0, 0);
    EXPECT_EQ(g.Reset(k.w, k.h, std::vector<proto::Cell>(k.cells, proto::Open)), k.fits)
        << k.w << "×" << k.h << " with " << k.cells;
    EXPECT_EQ(g.Cells.size(), k.fits ? k.cells : 0);
    EXPECT_EQ(g.Seen.size(), g.Cells.size());
    EXPECT_EQ(seen(g), 0u) << "a new map has nothing seen";
    EXPECT_EQ(g.W * g.H, static_cast<std::int64_t>(g.Cells.size()));
  }
}

TEST(Grid, ChangesAndQueriesStayInsideTheMap) {
  Grid g = soil(4, 3);
  // Two of these land inside the 4×3 map, which leaves 12 - 2 = 10 cells of soil. -big - 1 is the
  // smallest 64-bit number.
  for (const proto::Change& c : std::vector<proto::Change>{{1, 2, proto::Open},
                                                           {4, 0, proto::Open},
                                                           {0, -1, proto::Open},
                                                           {-big - 1, big, proto::Open},
                                                           {3, 0, proto::Crystal}}) {
    g.Apply(c);
  }
  EXPECT_EQ(g.At(1, 2), proto::Open);
  EXPECT_EQ(g.At(3, 0), proto::Crystal);
  EXPECT_EQ(std::count(g.Cells.begin(), g.Cells.end(), proto::Soil), 10)
      << "the changes outside left every other cell alone";
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
    EXPECT_EQ(g.At(x, y), proto::Rock) << x << "," << y;
    EXPECT_FALSE(g.IsSeen(x, y));
  }
}

TEST(Grid, TheSightDiscHolds57CellsClippedByTheEdges) {
  // The disc reaches four cells, so no edge clips it from (10, 10). Its columns hold 9 cells in
  // the middle, then 9, 7, 5 and 3 to either side: 9 + 2 × 24 = 57.
  Grid g = soil(20, 20);
  EXPECT_TRUE(g.Reveal(10, 10));
  EXPECT_EQ(seen(g), 57u);
  // The disc's rim, one cell in and one cell out, in every quarter.
  struct Case {
    int dx, dy;
    bool seen;
  } rim[] = {{0, 4, true},  {0, 5, false},  {1, -4, true}, {1, -5, false}, {2, 3, true},
             {2, 4, false}, {3, 2, true},   {3, 3, false}, {-3, -2, true}, {-3, -3, false},
             {-4, 1, true}, {-4, 2, false}, {4, 0, true},  {5, 0, false},  {-4, -1, true}};
  for (const Case& k : rim) {
    EXPECT_EQ(g.IsSeen(10 + k.dx, 10 + k.dy), k.seen) << k.dx << "," << k.dy;
    EXPECT_EQ(InSight(k.dx, k.dy), k.seen) << k.dx << "," << k.dy;
  }
  // What a mirror publishes hangs on whether anything new came into sight.
  EXPECT_FALSE(g.Reveal(10, 10));
  EXPECT_TRUE(g.Reveal(10, 11)) << "a step lights the row ahead";
  EXPECT_FALSE(g.Reveal(10, 10));

  // A centre off the map can still light cells: from (10, 23) the disc's top row falls on row 19,
  // at x 9 to 11.
  struct Edge {
    std::int64_t x, y;
    std::size_t cells;
  } edges[] = {{0, 0, 19},   // the corner quarter of 57
               {-4, 10, 3},  // only the disc's tip, three cells of the left column
               {-5, 10, 0}, {10, 23, 3}, {24, 24, 0}, {-big - 1, -big - 1, 0}, {big, big, 0}};
  for (const Edge& e : edges) {
    Grid c = soil(20, 20);
    EXPECT_EQ(c.Reveal(e.x, e.y), e.cells > 0) << e.x << "," << e.y;
    EXPECT_EQ(seen(c), e.cells) << e.x << "," << e.y;
  }
  Grid none;
  EXPECT_FALSE(none.Reveal(0, 0));
  EXPECT_TRUE(none.Seen.empty()) << "no map, nothing to light";
}

}  // namespace
}  // namespace tmavina::game
