// Reaches a running Server's game state under its lock, to set up a scene (arena.h) that would
// take many moves to reach through the sockets.
#pragma once

#include "server/server.h"
#include "server/state.h"
#include "tests/support/arena.h"

namespace tmavina::server {

struct ServerPeer {
  template <typename F>
  static void with(Server& s, F f) {
    s.locked([&](State& st) { f(st); });
  }
};

}  // namespace tmavina::server
