// Scenes for the room's rules, set up the way a round would leave them without playing it: a
// running round on a map of the test's choosing, a player put where the test wants it, a cell
// changed. Free of the test framework, for the benchmarks too.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/world.h"
#include "server/state.h"

namespace tmavina::server {

// The one way into the rules' private state: what a scene needs and nothing else.
struct Stage {
  static game::World& world(State& st) { return *st.world_; }
  static Player& player(State& st, std::int64_t id) { return st.players_.at(id); }
  static void arena(State& st, game::World w) {
    st.world_ = std::move(w);
    st.phase_ = Phase::Game;
    st.startedAt = st.hooks.now();
  }
  static void phase(State& st, Phase p) { st.phase_ = p; }
  static void startedAgo(State& st, Clock::duration ago) { st.startedAt = st.hooks.now() - ago; }
  static void forgetChanges(State& st) { st.changes_.clear(); }
};

}  // namespace tmavina::server

namespace tmavina::support {

// A round running since the room's now on a w × h map: a ring of rock around a floor of one
// kind of cell, and nobody placed yet.
inline void Arena(server::State& st, std::int64_t w, std::int64_t h,
                  proto::Cell floor = proto::Open) {
  game::World world = game::World::New(w, h, 1);
  for (std::int64_t y = 1; y < h - 1; ++y) {
    for (std::int64_t x = 1; x < w - 1; ++x) world.Set(x, y, floor);
  }
  server::Stage::arena(st, std::move(world));
}

// The player with this ID as the scene wants it: its score, group, queued steps.
inline server::Player& Edit(server::State& st, std::int64_t id) {
  return server::Stage::player(st, id);
}

// The player with this ID placed at (x, y) on the current map.
inline server::Player& Place(server::State& st, std::int64_t id, std::int64_t x, std::int64_t y) {
  server::Player& p = Edit(st, id);
  p.inGame = true;
  p.x = x;
  p.y = y;
  return p;
}

// One cell of the current map, changed without telling anybody.
inline void SetCell(server::State& st, std::int64_t x, std::int64_t y, proto::Cell c) {
  server::Stage::world(st).Set(x, y, c);
}

// The current map's cells, all at once.
inline void SetCells(server::State& st, const std::vector<proto::Cell>& cells) {
  server::Stage::world(st).Cells = cells;
}

// The cells changed so far, as if a tick had already taken them out.
inline void ForgetChanges(server::State& st) {
  server::Stage::forgetChanges(st);
}

// The room in phase p without the steps that lead there: for what a phase alone decides.
inline void InPhase(server::State& st, server::Phase p) {
  server::Stage::phase(st, p);
}

// The running round as if it had started this long ago.
inline void StartedAgo(server::State& st, std::chrono::seconds ago) {
  server::Stage::startedAgo(st, ago);
}

}  // namespace tmavina::support
