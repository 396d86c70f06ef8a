// A real room for tests: listening at free ports with its log kept for the test, and where a
// message puts a player.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/server.h"

namespace tmavina::support {

// The lines a room logs on its own thread. Shared with the room's callback, so that either may
// go first.
class LogLines {
 public:
  void Add(const std::string& line) {
    std::lock_guard lk(mu);
    lines.push_back(line);
  }
  std::vector<std::string> All() const {
    std::lock_guard lk(mu);
    return lines;
  }
  // How many lines start with prefix.
  std::size_t Count(std::string_view prefix) const {
    std::lock_guard lk(mu);
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  bool Has(std::string_view prefix) const { return Count(prefix) > 0; }

 private:
  mutable std::mutex mu;
  std::vector<std::string> lines;
};

struct RoomOptions {
  std::string Name = "Třída";
  std::string Token;
  int GamePort = 0;   // 0: a free one
  int ProbePort = 0;  // 0: a free one, where no finder looks
  std::function<std::int64_t()> Seeds;
  server::Limits Limits;
  std::shared_ptr<LogLines> Log;  // null: the log goes nowhere
};

// A listening room; a test failure when its ports cannot be opened.
inline std::unique_ptr<server::Server> ListeningRoom(RoomOptions o = {}) {
  auto s = server::Server::New(o.Name, o.Token, o.GamePort, o.ProbePort);
  s->Log = [log = o.Log](const std::string& line) {
    if (log) log->Add(line);
  };
  s->Seeds = std::move(o.Seeds);
  s->Limits = o.Limits;
  EXPECT_FALSE(s->Listen()) << "room " << o.Name << " at port " << o.GamePort;
  return s;
}

// The position of id in m; a zero Position when it is missing.
inline proto::Position PosOf(const proto::Msg& m, std::int64_t id) {
  for (const proto::Position& p : m.Pos) {
    if (p.ID == id) return p;
  }
  return {};
}

}  // namespace tmavina::support
