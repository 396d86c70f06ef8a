// Keeps every tick of the round for the guide's overview: it watches the rules tick by tick and
// hands what it kept to whoever follows the room. Internal to the server, like the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "server/record.h"
#include "server/state.h"

namespace tmavina::server {

class Recorder : public Observer {
 public:
  void started(const State& st) override;
  void ticked(const State& st) override;

  // Brings into up to date with what was kept since the last call: the ticks are appended to
  // it, or, when another round has begun since, into becomes that round.
  void take(Recording& into);

 private:
  Recording pending;  // kept since the last take
  // The round so far: every recorded player in the order of the positions, each one's group,
  // score and online flag as last recorded, and how many of the meetings are recorded.
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> known;
  std::vector<Recording::Event> last;
  std::size_t meets = 0;

  void newcomers(const State& st);
};

}  // namespace tmavina::server
