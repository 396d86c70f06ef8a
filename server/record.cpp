/*
 * Joins a later part of a round's recording to an earlier one, shifting the later ticks' end
 * offsets and moving its lists behind the existing ones.
 */
#include "server/record.h"

#include <iterator>

namespace tmavina::server {

namespace {

template <typename T>
void moveOnto(std::vector<T>& to, std::vector<T>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void Recording::Append(Recording&& later) {
  // The old sizes are read before the lists grow: with 10 changes here, a later tick ending at 3
  // becomes one ending at 13.
  const auto xy = XY.size();
  const auto changes = static_cast<std::uint32_t>(Changes.size());
  const auto events = static_cast<std::uint32_t>(Events.size());
  const auto meets = static_cast<std::uint32_t>(Meets.size());
  for (Tick t : later.Ticks) {
    t.XY += xy;
    t.Changes += changes;
    t.Events += events;
    t.Meets += meets;
    Ticks.push_back(t);
  }
  // Player counts and indices are the round's own: later's IDs continue ours.
  moveOnto(Events, later.Events);
  moveOnto(IDs, later.IDs);
  moveOnto(Infos, later.Infos);
  moveOnto(XY, later.XY);
  moveOnto(Changes, later.Changes);
  moveOnto(Meets, later.Meets);
}

}  // namespace tmavina::server
