// A round followed tick by tick through its recording.
#include <algorithm>

#include "cmd/tmavina/ui/overview.h"

namespace tmavina::ui {

void track::reset(const server::Recording& r) {
  round = r.Round;
  // A map that does not match its size is no map at all.
  bool fits = r.W > 0 && r.H > 0 &&
              static_cast<std::uint64_t>(r.Start.size()) == static_cast<std::uint64_t>(r.W) * r.H;
  w = fits ? r.W : 0;
  h = fits ? r.H : 0;
  cells = fits ? r.Start : std::vector<proto::Cell>{};
  seen.assign(cells.size(), 0);
  ticks = 0;
  infos.clear();
  pos.clear();
  meets = 0;
}

void track::advance(const server::Recording& r, std::size_t upto) {
  if (r.Round != round) reset(r);
  upto = std::min(upto, r.Ticks.size());
  // The players added since: as first recorded, until their events say more.
  if (infos.size() < r.Infos.size())
    infos.insert(infos.end(), r.Infos.begin() + infos.size(), r.Infos.end());
  for (; ticks < upto; ++ticks) apply(r, ticks);
}

void track::apply(const server::Recording& r, std::size_t k) {
  const server::Recording::Tick none{};
  const server::Recording::Tick& before = k ? r.Ticks[k - 1] : none;
  const server::Recording::Tick& t = r.Ticks[k];

  for (std::size_t i = before.Changes; i < t.Changes && i < r.Changes.size(); ++i) {
    const proto::Change& c = r.Changes[i];
    if (c.X >= 0 && c.X < w && c.Y >= 0 && c.Y < h) cells[c.X + c.Y * w] = c.C;
  }
  for (std::size_t i = before.Events; i < t.Events && i < r.Events.size(); ++i) {
    const server::Recording::Event& e = r.Events[i];
    if (e.Player >= infos.size()) continue;
    infos[e.Player].Group = e.Group;
    infos[e.Player].Score = e.Score;
    infos[e.Player].Online = e.Online;
  }
  // Positions of players who did not move light up nothing new.
  std::size_t n = std::min<std::size_t>({t.Players, r.IDs.size(), infos.size()});
  std::size_t old = pos.size();
  pos.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t at = before.XY + 2 * i;
    if (at + 2 > t.XY || at + 2 > r.XY.size()) {
      pos.resize(i);
      break;
    }
    proto::Position& p = pos[i];
    std::int64_t x = r.XY[at], y = r.XY[at + 1];
    bool moved = i >= old || p.X != x || p.Y != y;
    p = {.ID = r.IDs[i],
         .X = x,
         .Y = y,
         .Group = infos[i].Group,
         .Score = infos[i].Score,
         .Online = infos[i].Online};
    if (moved) reveal(x, y);
  }
  meets = std::min<std::size_t>(t.Meets, r.Meets.size());
}

void track::reveal(std::int64_t x, std::int64_t y) {
  // The disc a player sees, as the player's own screen lights it.
  for (std::int64_t dy = -4; dy <= 4; ++dy) {
    std::int64_t cy = y + dy;
    if (cy < 0 || cy >= h) continue;
    for (std::int64_t dx = -4; dx <= 4; ++dx) {
      std::int64_t cx = x + dx;
      if (dx * dx + dy * dy >= 18 || cx < 0 || cx >= w) continue;
      seen[cx + cy * w] = 1;
    }
  }
}

proto::Cell track::at(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return proto::Rock;
  return cells[x + y * w];
}

bool track::isSeen(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return seen[x + y * w] != 0;
}

}  // namespace tmavina::ui
