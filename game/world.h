// The map of one round: size by player count, cells from a seed, spawn points.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "proto/proto.h"

namespace tmavina::game {

struct Point {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  bool operator==(const Point&) const = default;
};

// Width and height of the map for a number of players; never below 109 × 54.
std::pair<std::int64_t, std::int64_t> SizeFor(std::int64_t players);

class World {
 public:
  std::int64_t W = 0;
  std::int64_t H = 0;
  // Change cells through Set, so that spawns notice rock that appears or goes.
  std::vector<proto::Cell> Cells;

  // w and h at least 7. The same seed gives the same map, and the same Spawn calls after it
  // the same points.
  static World New(std::int64_t w, std::int64_t h, std::int64_t seed);

  // The farthest of sixty random points from the taken ones (the first try when there are
  // none), preferring points whose square joins the largest region of non-rock cells; opens
  // the 3 × 3 square around it.
  Point Spawn(const std::vector<Point>& taken);

  // Outside the map reads as Rock.
  proto::Cell At(std::int64_t x, std::int64_t y) const;
  // Only inside the map.
  void Set(std::int64_t x, std::int64_t y, proto::Cell c);

 private:
  std::mt19937_64 rng;

  double real();                      // uniform in [0, 1)
  std::int64_t intn(std::int64_t n);  // uniform in [0, n), no modulo bias
  std::vector<double> noise(std::int64_t a, std::int64_t b);
  // Whether each cell lies in the largest region of non-rock cells, kept from spawn to spawn
  // while no rock changes (digging only turns soil into tunnel).
  std::vector<char> land;
  bool landKnown = false;
  void findMainland();
  void growMainland(Point from);
  // Goes through queue, adding every non-rock neighbour (four ways) that claim(cell) takes.
  template <typename Claim>
  void flood(std::vector<std::int64_t>& queue, Claim claim);
};

}  // namespace tmavina::game
