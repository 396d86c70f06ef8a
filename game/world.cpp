/*
 * Generates a cave map from a seed and finds places on it for players to start. New lays the
 * border, rock, open ground and crystals from two layers of noise and single draws, and Spawn goes
 * on drawing from the same generator, so the order of calls decides the result. Spawn prefers
 * places that join the largest connected region, marked in land. findMainland works that out when
 * landKnown is false, growMainland extends it, and Set drops it when a cell turns to or from rock.
 */
#include "game/world.h"

#include <cmath>
#include <limits>

namespace tmavina::game {

using proto::Cell;

namespace {

double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}
// Maps 0 to 0, 0.25 to about 0.156 and 1 to 1, with a slope of zero at both ends, so the noise
// shows no creases along its grid lines.
double smooth(double t) {
  return t * t * (3 - 2 * t);
}

}  // namespace

std::pair<std::int64_t, std::int64_t> SizeFor(std::int64_t players) {
  // Up to 6 players the floor of 6000 applies: the root of 12000 gives 109 × 54. With 20 players
  // it is 189 × 94, and from 32 on the width stays at 240.
  double m = std::max(6000.0, 900.0 * static_cast<double>(players));
  auto w = static_cast<std::int64_t>(std::sqrt(2 * m));
  if (w > 240) w = 240;
  return {w, w / 2};
}

World World::New(std::int64_t w, std::int64_t h, std::int64_t seed) {
  World world;
  world.W = w;
  world.H = h;
  world.Cells.assign(static_cast<std::size_t>(w * h), proto::Soil);
  world.rng.seed(static_cast<std::uint64_t>(seed));

  auto layer1 = world.noise(9, 4);
  auto layer2 = world.noise(7, 3);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      auto i = static_cast<std::size_t>(x + y * w);
      Cell& c = world.Cells[i];
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        c = proto::Rock;
      } else if (layer1[i] > 0.7) {
        c = proto::Rock;
      } else if (layer2[i] < 0.07) {
        // Drawn only for cells that get this far, so a changed threshold above shifts all later
        // draws and gives another map for the same seed.
        c = proto::Open;
      } else if (world.real() < 0.018) {
        c = proto::Crystal;
      }
    }
  }
  return world;
}

double World::real() {
  for (;;) {
    double r = static_cast<double>(rng() >> 1) / 9223372036854775808.0;  // 2^63
    // The largest 63-bit values round up to 2^63 as doubles and would give exactly 1.0, so they
    // are drawn again.
    if (r < 1.0) return r;
  }
}

std::int64_t World::intn(std::int64_t n) {
  // Draw 63-bit values and refuse the top partial block, so every residue is equally likely.
  const auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto un = static_cast<std::uint64_t>(n);
  // n must be at least 1. If top were 15 and n 6, the limit would be 15 - 4 = 11: 0 to 11 hold
  // each residue twice, and 12 to 15 are refused.
  const std::uint64_t limit = top - (top % un + 1) % un;
  for (;;) {
    std::uint64_t v = rng() >> 1;
    if (v <= limit) return static_cast<std::int64_t>(v % un);
  }
}

std::vector<double> World::noise(std::int64_t a, std::int64_t b) {
  std::vector<double> out(static_cast<std::size_t>(W * H), 0.0);
  const std::pair<std::int64_t, double> octaves[] = {{a, 0.7}, {b, 0.3}};
  for (auto [c, weight] : octaves) {
    // The extra two make room for the corner at gx + 1. With W = 240 and c = 9 there are 28
    // columns, and the last cell reads 239 / 9 = 26 and 27.
    const std::int64_t gw = W / c + 2, gh = H / c + 2;
    std::vector<double> g(static_cast<std::size_t>(gw * gh));
    for (double& v : g) v = real();
    auto at = [&](std::int64_t gx, std::int64_t gy) {
      return g[static_cast<std::size_t>(gx + gy * gw)];
    };
    for (std::int64_t y = 0; y < H; ++y) {
      const std::int64_t gy = y / c;
      const double sy = smooth(static_cast<double>(y % c) / static_cast<double>(c));
      for (std::int64_t x = 0; x < W; ++x) {
        const std::int64_t gx = x / c;
        const double sx = smooth(static_cast<double>(x % c) / static_cast<double>(c));
        const double top = lerp(at(gx, gy), at(gx + 1, gy), sx);
        const double bottom = lerp(at(gx, gy + 1), at(gx + 1, gy + 1), sx);
        auto i = static_cast<std::size_t>(x + y * W);
        out[i] = weight * lerp(top, bottom, sy) + out[i];
      }
    }
  }
  return out;
}

template <typename Claim>
void World::flood(std::vector<std::int64_t>& queue, Claim claim) {
  // The queue is both the work list and the result, and it grows during the loop. claim must mark
  // a cell and accept it only once, or the loop would never end.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::int64_t i = queue[head], x = i % W, y = i / W;
    const std::int64_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& [nx, ny] : next) {
      // At reads as Rock outside the map, which also keeps x + 1 at the right edge from running
      // into the next row.
      if (At(nx, ny) == proto::Rock) continue;
      const std::int64_t j = nx + ny * W;
      if (claim(static_cast<std::size_t>(j))) queue.push_back(j);
    }
  }
}

void World::findMainland() {
  // Flood every region of non-rock cells (steps go in four directions) and keep the largest;
  // the first one found wins a tie, so the choice depends on the map alone.
  const std::size_t n = Cells.size();
  std::vector<std::int32_t> label(n, -1);
  std::vector<std::int64_t> queue;
  std::int32_t best = -1;
  std::size_t bestSize = 0;
  queue.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    if (Cells[s] == proto::Rock || label[s] != -1) continue;
    const auto k = static_cast<std::int32_t>(s);
    queue.assign(1, k);
    label[s] = k;
    flood(queue, [&](std::size_t j) {
      if (label[j] != -1) return false;
      label[j] = k;
      return true;
    });
    if (queue.size() > bestSize) {
      bestSize = queue.size();
      best = k;
    }
  }
  land.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) land[i] = best != -1 && label[i] == best;
  landKnown = true;
}

void World::growMainland(Point from) {
  // The square just opened touches the mainland: it and whatever it connects now belong to it.
  std::vector<std::int64_t> queue;
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) queue.push_back(from.X + dx + (from.Y + dy) * W);
  }
  // Marked before the flood, so that it does not queue the square's own cells again.
  for (std::int64_t i : queue) land[static_cast<std::size_t>(i)] = 1;
  flood(queue, [&](std::size_t j) {
    if (land[j]) return false;
    land[j] = 1;
    return true;
  });
}

Point World::Spawn(const std::vector<Point>& taken) {
  // A square opened in solid rock can be a prison for the whole round. Tries whose square,
  // once open, touches the largest region are preferred; the draws stay the same either way.
  if (!landKnown) findMainland();
  auto joins = [&](const Point& p) {
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
      for (std::int64_t dx = -2; dx <= 2; ++dx) {
        // What remains is the 3 × 3 square and the cells that share an edge with it, 21 in all.
        if ((dx == -2 || dx == 2) && (dy == -2 || dy == 2)) continue;  // touches no square cell
        if (land[static_cast<std::size_t>(p.X + dx + (p.Y + dy) * W)]) return true;
      }
    }
    return false;
  };
  double bestD = -1, joinedD = -1;
  Point best, joined;
  for (int t = 0; t < 60; ++t) {
    Point p;
    // Leaves p at least 3 cells from each edge, so the reach of 2 in joins stays on the map
    // without a check. Both sides must be at least 7, or intn gets no valid range.
    p.X = 3 + intn(W - 6);
    p.Y = 3 + intn(H - 6);
    // With nobody placed yet every try scores the same, so the first one wins, or the first that
    // joins.
    double d = 1e9;
    for (const Point& q : taken) {
      d = std::min(d, std::hypot(static_cast<double>(p.X - q.X), static_cast<double>(p.Y - q.Y)));
    }
    if (d > bestD) {
      bestD = d;
      best = p;
    }
    if (d > joinedD && joins(p)) {
      joinedD = d;
      joined = p;
    }
  }
  // A place that joins the mainland is taken even if another lies farther from the other players.
  if (joinedD >= 0) best = joined;
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      Cells[static_cast<std::size_t>(best.X + dx + (best.Y + dy) * W)] = proto::Open;
    }
  }
  if (joinedD >= 0) {
    growMainland(best);
  } else {
    landKnown = false;  // a new region that might even outgrow the old one
  }
  return best;
}

Cell World::At(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return proto::Rock;
  return Cells[static_cast<std::size_t>(x + y * W)];
}

void World::Set(std::int64_t x, std::int64_t y, Cell c) {
  Cell& at = Cells[static_cast<std::size_t>(x + y * W)];
  // Digging soil or a crystal keeps the regions as they are, since only rock separates them.
  // Unlike At, this method needs (x, y) to be on the map.
  if ((at == proto::Rock) != (c == proto::Rock)) landKnown = false;
  at = c;
}

}  // namespace tmavina::game
