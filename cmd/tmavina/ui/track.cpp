// A round followed tick by tick through its recording.
#include <algorithm>

#include "cmd/tmavina/ui/overview.h"

namespace tmavina::ui {

void track::reset(const server::Recording& r) {
  round = r.Round;
  // A map that does not match its size is no map at all.
  map.Reset(r.W, r.H, r.Start);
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
    map.Apply(r.Changes[i]);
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
    if (moved) map.Reveal(x, y);
  }
  meets = std::min<std::size_t>(t.Meets, r.Meets.size());
}

}  // namespace tmavina::ui
