// The map as a player knows it: the cells, which of them somebody has had in sight, the changes
// the room reports, and the sight disc around a player. The player's mirror and the guide's
// overview both keep their maps in one.
#pragma once

#include <cstdint>
#include <vector>

#include "proto/proto.h"

namespace tmavina::game {

// A player sees the cells (x + dx, y + dy) with dx² + dy² below this: a disc of 57 cells whose
// columns dx = 0 and ±1 reach 4 up and down, ±2 reach 3, ±3 reach 2 and ±4 reach 1.
inline constexpr std::int64_t SightReach = 4;
inline constexpr std::int64_t SightBelow = 18;
constexpr bool InSight(std::int64_t dx, std::int64_t dy) {
  return dx * dx + dy * dy < SightBelow;
}

class Grid {
 public:
  std::int64_t W = 0;
  std::int64_t H = 0;
  std::vector<proto::Cell> Cells;  // row-major, x + y·W
  std::vector<std::uint8_t> Seen;  // one per cell: 1 once it has been in sight

  // A new map of w × h cells, none seen yet. Cells that do not make exactly that size (as a
  // lying server or a broken recording may send) leave the grid empty and give false.
  bool Reset(std::int64_t w, std::int64_t h, std::vector<proto::Cell> cells);
  // No map at all.
  void Empty();

  bool Inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
  // Outside the map reads as Rock and as not seen.
  proto::Cell At(std::int64_t x, std::int64_t y) const {
    return Inside(x, y) ? Cells[Index(x, y)] : proto::Rock;
  }
  bool IsSeen(std::int64_t x, std::int64_t y) const {
    return Inside(x, y) && Seen[Index(x, y)] != 0;
  }

  // The cell becomes c; a change outside the map is ignored.
  void Apply(const proto::Change& c);
  // Marks the sight disc around (x, y) as seen, as far as it lies on the map; (x, y) itself
  // may be anywhere. Whether any cell came into sight for the first time.
  bool Reveal(std::int64_t x, std::int64_t y);

 private:
  std::size_t Index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(x + y * W);
  }
};

}  // namespace tmavina::game
