// A connection as the room's rules see it: somewhere to queue encoded lines, and the peer's
// address for the log. The sockets behind it belong to the server; tests and the fuzz target put
// their own in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tmavina::server {

// One encoded line with its line feed, shared by every queue it goes to.
using Line = std::shared_ptr<const std::string>;

class Conn {
 public:
  virtual ~Conn() = default;
  std::int64_t id = 0;  // player ID once greeted
  // Queues a line without waiting; a connection that cannot take it is closed.
  virtual void push(const Line& line) = 0;
  // A "lobby" line: the whole lobby, so a newer one may replace one still waiting.
  virtual void pushLobby(const Line& line) { push(line); }
  // The peer's address and port, for the log.
  virtual std::string remote() const = 0;
};

}  // namespace tmavina::server
