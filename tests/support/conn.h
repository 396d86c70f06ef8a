// A connection as the room's rules see it, for the rules' tests and fuzz target alike: it keeps
// the lines it is sent (or only counts them), can have each line checked as it comes, and can
// play a client that stops reading and whose queue fills up. Free of the test framework, so that
// the fuzz target uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/conn.h"

namespace tmavina::support {

class LineConn : public server::Conn {
 public:
  // keep: whether the lines are kept, or only counted (a big room sends a lot).
  explicit LineConn(std::string addr = "192.0.2.7:40000", bool keep = true)
      : addr(std::move(addr)), keep(keep) {}

  std::vector<std::string> lines;
  std::size_t pushed = 0;
  // Called with every line as it is pushed.
  std::function<void(const server::Line&)> check;

  // How many lines the connection's queue holds until its client reads them; past that the
  // queue is full, as a server's would be for a client that stopped reading.
  std::size_t capacity = SIZE_MAX;
  std::size_t queued = 0;
  bool full = false;
  // The client has read everything queued so far.
  void caughtUp() { queued = 0; }

  void push(const server::Line& line) override {
    if (check) check(line);
    ++pushed;
    if (keep) lines.push_back(*line);
    if (!full && ++queued > capacity) full = true;
  }
  std::string remote() const override { return addr; }

 private:
  std::string addr;
  bool keep;
};

}  // namespace tmavina::support
