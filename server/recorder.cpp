/*
 * Turns the running round into a growing batch of ticks. A round's start resets everything, each
 * tick appends positions and whatever is new, and a take moves the batch out. Player indices and
 * last recorded values outlive a take, so later batches keep the same numbering.
 */
#include "server/recorder.h"

#include <utility>

namespace tmavina::server {

void Recorder::started(const State& st) {
  const game::World& w = *st.world();
  pending = Recording{.Round = st.rounds(), .W = w.W, .H = w.H, .Start = w.Cells};
  ids.clear();
  known.clear();
  last.clear();
  meets = 0;
  newcomers(st);
}

void Recorder::newcomers(const State& st) {
  // Whoever is on the map and not yet recorded joins the order of the positions. Nobody leaves
  // the map during a round, so equal counts mean nobody new.
  std::size_t placed = 0;
  for (const auto& [id, p] : st.players()) placed += p.inGame ? 1 : 0;
  for (auto it = st.players().begin(); placed != ids.size() && it != st.players().end(); ++it) {
    const auto& [id, p] = *it;
    if (!p.inGame || !known.insert(id).second) continue;
    const auto index = static_cast<std::uint32_t>(ids.size());
    ids.push_back(id);
    // Infos already carries these values, so a newcomer's first tick adds no event.
    last.push_back({index, p.Group, p.Score, p.Online});
    pending.IDs.push_back(id);
    pending.Infos.push_back(p);
  }
}

void Recorder::ticked(const State& st) {
  newcomers(st);
  Recording::Tick t;
  t.Players = static_cast<std::uint32_t>(ids.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    const Player& p = st.players().at(ids[i]);
    // Maps are at most 240 cells wide.
    pending.XY.push_back(static_cast<std::int16_t>(p.x));
    pending.XY.push_back(static_cast<std::int16_t>(p.y));
    Recording::Event now{i, p.Group, p.Score, p.Online};
    if (now != last[i]) {
      pending.Events.push_back(now);
      last[i] = now;
    }
  }
  const auto& changes = st.changes();
  pending.Changes.insert(pending.Changes.end(), changes.begin(), changes.end());
  const auto& all = st.meets();
  // Meetings continue from where the last tick stopped: with 5 recorded and 7 listed, the last two
  // are copied.
  pending.Meets.insert(pending.Meets.end(), all.begin() + static_cast<std::ptrdiff_t>(meets),
                       all.end());
  meets = all.size();
  // End offsets within the batch, not counts: with three players, the first two ticks of an empty
  // batch store 6 and 12.
  t.XY = pending.XY.size();
  t.Changes = static_cast<std::uint32_t>(pending.Changes.size());
  t.Events = static_cast<std::uint32_t>(pending.Events.size());
  t.Meets = static_cast<std::uint32_t>(pending.Meets.size());
  pending.Ticks.push_back(t);
}

void Recorder::take(Recording& into) {
  if (pending.Round == 0) return;
  const std::uint64_t round = pending.Round;
  if (into.Round == round) {
    into.Append(std::move(pending));
  } else {
    into = std::move(pending);
  }
  // Keeping the round number lets the next take append to a recording of the same round.
  pending = Recording{.Round = round};
}

}  // namespace tmavina::server
