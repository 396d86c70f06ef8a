// A connection's queue of lines: the rules push to it under the room's lock, from any thread;
// the connection's writer drains it without ever taking that lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "server/conn.h"

namespace tmavina::server {

// The lock of one outbox. A push or a take holds it for a few instructions, and only the room's
// io thread and a thread pushing under the room's lock ever meet at it, so it is one flag that
// a taker waits for, giving way to the holder, rather than a system mutex: a tick takes it three
// times for every connection.
class OutboxLock {
 public:
  void lock() {
    while (held.exchange(true, std::memory_order_acquire)) {
      while (held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held = false;
};

// The bounded line queue between the rules (pushing under the room's lock, from any thread) and
// one connection's writer, which never takes the room's lock. Lines count against the capacity
// until they have been written.
class Outbox {
 public:
  static constexpr std::size_t capacity = 512;
  enum class Pushed {
    Queued,  // the writer is already busy and will get to it
    Wake,    // the writer was idle: start it
    Full,    // dropped; the outbox is closed now and the connection must go
    Closed,  // dropped; the connection is on its way out
  };
  // lobby: the line is a whole lobby; one still waiting is dropped, and this one goes last.
  Pushed push(Line line, bool lobby = false);
  // First counts done more lines of earlier takes as written whole, as written() does; then
  // moves every waiting line to the end of batch and counts them as being written. 0 when none
  // wait, and the writer then counts as idle. A writer that finished its batch says so here,
  // in the same hold of the lock that looks for more.
  std::size_t take(std::vector<Line>& batch, std::size_t done = 0);
  // n more lines of the last takes have been written whole and no longer count against the
  // capacity.
  void written(std::size_t n);
  // No more lines; what waits is dropped.
  void close();

 private:
  static constexpr std::size_t none = SIZE_MAX;
  OutboxLock mu;
  std::vector<Line> lines;     // waiting, oldest first; drained whole by take
  std::size_t writing = 0;     // taken and not yet written whole; they count against capacity
  std::size_t lobbyAt = none;  // the waiting lobby line, in lines
  bool busy = false;           // a writer is on it
  bool closed = false;
};

}  // namespace tmavina::server
