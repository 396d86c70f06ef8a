// The room's rules without sockets: a connection that keeps what it is sent, and a room whose
// clock the test moves, whose log it reads, whose ticks it may record and whose scenes it sets up
// (arena.h). They work on the server's internal state, and name their members as it does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "net/net.h"
#include "server/greeter.h"
#include "server/recorder.h"
#include "server/state.h"
#include "tests/support/arena.h"
#include "tests/support/conn.h"

namespace tmavina::proto {

// Phases by name in the test's messages.
inline void PrintTo(Phase p, std::ostream* os) {
  *os << PhaseText(p);
}

}  // namespace tmavina::proto

namespace tmavina::support {

// A connection that also decodes what it was sent, for the test to read.
class FakeConn : public LineConn {
 public:
  using LineConn::LineConn;

  // The messages kept since the last call.
  std::vector<proto::Msg> take() {
    std::vector<proto::Msg> out;
    for (const std::string& l : lines) {
      EXPECT_EQ(l.back(), '\n');
      auto m = proto::Decode(std::string_view(l).substr(0, l.size() - 1));
      EXPECT_TRUE(m) << l;
      if (m) out.push_back(*m);
    }
    lines.clear();
    return out;
  }
  // The kinds of the messages kept since the last call.
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const proto::Msg& m : take()) out.push_back(m.T);
    return out;
  }
};

// One room's rules with a clock that moves only when the test moves now, the log kept, the
// greeting limits at its door and a recorder for its ticks, composed as the server composes them.
struct Rules {
  server::Greeter door;
  server::Recorder recorder;
  server::Clock::time_point now = server::Clock::time_point(std::chrono::hours(1));
  std::vector<std::string> logs;
  server::State st;

  // hooks: what the test chooses itself (seeds, the way meetings are found); the clock, the log
  // and the door are the scene's.
  explicit Rules(std::string room = "Třída", std::string token = "", server::Hooks hooks = {})
      : st(std::move(room), std::move(token), withScene(std::move(hooks))) {
    door.log = [this](const std::string& l) { logs.push_back(l); };
  }
  Rules(const Rules&) = delete;
  Rules& operator=(const Rules&) = delete;

  // The recorder follows the rounds from the next one on.
  void record() { st.observe(&recorder); }

  // How many log lines start with prefix.
  std::size_t logged(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(
        logs.begin(), logs.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }

 private:
  server::Hooks withScene(server::Hooks h) {
    h.now = [this] { return now; };
    h.log = [this](const std::string& l) { logs.push_back(l); };
    h.admit = [this](const server::Conn& c, bool creates) {
      return door.admit(net::HostOf(c.remote()), creates, st.rounds(), now);
    };
    return h;
  }
};

}  // namespace tmavina::support
