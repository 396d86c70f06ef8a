// Scenes for the room's rules, set up the way a round would leave them without playing it: a
// running round on a map of the test's choosing, a player put where the test wants it. Free of
// the test framework, for the benchmarks too.
#pragma once

#include <chrono>
#include <cstdint>

#include "game/world.h"
#include "server/state.h"

namespace tmavina::support {

// A round running since the room's now on a w × h map: a ring of rock around a floor of one
// kind of cell, and nobody placed yet.
inline void Arena(server::State& st, std::int64_t w, std::int64_t h,
                  proto::Cell floor = proto::Open) {
  st.world = game::World::New(w, h, 1);
  for (std::int64_t y = 1; y < h - 1; ++y) {
    for (std::int64_t x = 1; x < w - 1; ++x) st.world->Set(x, y, floor);
  }
  st.phase = server::Phase::Game;
  st.started = st.now();
}

// The player with this ID placed at (x, y) on the current map.
inline server::Player& Place(server::State& st, std::int64_t id, std::int64_t x, std::int64_t y) {
  server::Player& p = st.players.at(id);
  p.inGame = true;
  p.x = x;
  p.y = y;
  return p;
}

// The room in phase p without the steps that lead there: for what a phase alone decides.
inline void InPhase(server::State& st, server::Phase p) {
  st.phase = p;
}

// The running round as if it had started this long ago.
inline void StartedAgo(server::State& st, std::chrono::seconds ago) {
  st.started = st.now() - ago;
}

}  // namespace tmavina::support
