/*
 * Keeps a row-major map and a flag for each cell that has been seen, sized together so that one
 * index serves both. Reset either takes over a complete map or leaves none. After that Apply
 * changes single cells and Reveal marks what the sight disc covers, both tolerating coordinates
 * off the map.
 */
#include "game/grid.h"

#include <algorithm>

namespace tmavina::game {

bool Grid::Reset(std::int64_t w, std::int64_t h, std::vector<proto::Cell> cells) {
  // Checked without multiplying first: w × h of a made-up size could overflow.
  auto n = static_cast<std::uint64_t>(cells.size());
  // Each test protects the next: w ≥ 1 allows the division, and h ≤ n / w keeps w * h from
  // overflowing. For 4 × 3 and 12 cells, 3 ≤ 12 / 4 holds and the product matches.
  bool fits = w >= 1 && h >= 1 && static_cast<std::uint64_t>(w) <= n &&
              static_cast<std::uint64_t>(h) <= n / static_cast<std::uint64_t>(w) &&
              static_cast<std::uint64_t>(w * h) == n;
  if (!fits) {
    Empty();
    return false;
  }
  W = w;
  H = h;
  Cells = std::move(cells);
  Seen.assign(Cells.size(), 0);
  return true;
}

void Grid::Empty() {
  W = H = 0;
  Cells.clear();
  Seen.clear();
}

void Grid::Apply(const proto::Change& c) {
  if (Inside(c.X, c.Y)) Cells[Index(c.X, c.Y)] = c.C;
}

bool Grid::Reveal(std::int64_t x, std::int64_t y) {
  // Far outside the map nothing lights up, and x + dx could overflow there.
  if (x < -SightReach || y < -SightReach || x >= W + SightReach || y >= H + SightReach) {
    return false;
  }
  bool fresh = false;
  const std::int64_t y0 = std::max<std::int64_t>(y - SightReach, 0);
  const std::int64_t y1 = std::min<std::int64_t>(y + SightReach, H - 1);
  for (std::int64_t cy = y0; cy <= y1; ++cy) {
    for (std::int64_t dx = -SightReach; dx <= SightReach; ++dx) {
      const std::int64_t cx = x + dx;
      if (cx < 0 || cx >= W || !InSight(dx, cy - y)) continue;
      std::uint8_t& seen = Seen[Index(cx, cy)];
      fresh = fresh || seen == 0;
      seen = 1;
    }
  }
  return fresh;
}

}  // namespace tmavina::game
