// One step of a player: what a step onto each kind of cell does to the player and the map. The
// room plays it for real; the client plays the player's own steps ahead on its copy of the map,
// and the two must agree, or the player's animal jumps back whenever the room's answer comes.
#pragma once

#include "game/world.h"
#include "proto/proto.h"

namespace tmavina::game {

struct Move {
  Point To;              // where the player stands afterwards
  bool Moved = false;    // false: rock (or past the map), the player stays where it was
  bool Dug = false;      // the cell at To turned into open ground
  bool Crystal = false;  // it held a crystal: one point more
};

// A step from `from` in direction d on a map that reads cells with At(x, y), rock outside it.
// The map is not changed: the caller opens the cell when the step dug.
template <typename Map>
Move Step(const Map& map, Point from, const proto::Dir& d) {
  // A target past the ends of the integers is as far outside the map as any.
  Point to;
  if (__builtin_add_overflow(from.X, d.DX, &to.X) || __builtin_add_overflow(from.Y, d.DY, &to.Y))
    return {.To = from};
  // Rock stops the step, soil is dug, a crystal is dug and scores, anything else is walked over.
  switch (map.At(to.X, to.Y)) {
    case proto::Rock:
      return {.To = from};
    case proto::Soil:
      return {.To = to, .Moved = true, .Dug = true};
    case proto::Crystal:
      return {.To = to, .Moved = true, .Dug = true, .Crystal = true};
    default:
      return {.To = to, .Moved = true};
  }
}

}  // namespace tmavina::game
