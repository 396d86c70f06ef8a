// The room's rules without sockets: a connection that keeps what it is sent, and a room whose
// clock the test moves and whose log it reads. They work on the server's internal state, and
// name their members as it does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "server/state.h"

namespace tmavina::support {

class FakeConn : public server::Conn {
 public:
  // keep: whether the lines are kept, or only counted (a big room sends a lot).
  explicit FakeConn(std::string addr = "192.0.2.7:40000", bool keep = true)
      : addr(std::move(addr)), keep(keep) {}

  std::vector<std::string> lines;
  std::size_t pushed = 0;

  void push(const server::Line& line) override {
    ++pushed;
    if (keep) lines.push_back(*line);
  }
  std::string remote() const override { return addr; }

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

 private:
  std::string addr;
  bool keep;
};

// One room's rules with a clock that moves only when the test moves now, and the log kept.
struct Rules {
  server::State st;
  server::Clock::time_point now = server::Clock::time_point(std::chrono::hours(1));
  std::vector<std::string> logs;

  explicit Rules(std::string room = "Třída", std::string token = "")
      : st(std::move(room), std::move(token)) {
    st.now = [this] { return now; };
    st.log = [this](const std::string& l) { logs.push_back(l); };
  }
  Rules(const Rules&) = delete;
  Rules& operator=(const Rules&) = delete;

  // How many log lines start with prefix.
  std::size_t logged(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(
        logs.begin(), logs.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
};

}  // namespace tmavina::support
