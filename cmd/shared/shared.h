// What the program's parts hand each other: how a full-screen run ended, the newest line of the
// room's log for a screen with room for one, and a fresh host token for a room the program
// starts. Both the guide's console and the interface use them, and neither owns them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tmavina::cmd {

// How a full-screen run on the terminal ended.
struct Ending {
  std::string Err;  // why it could not run; empty when it could
  // A signal that asked the program to end, and that it is to end by once everything is closed
  // (sys::EndBySignal); 0 when the player or the guide ended it.
  int Signal = 0;
};

// The newest line of the room's log, for a screen with room for one. The room sets it with its
// lock held, from its own thread; the screen reads it from another.
class LastLine {
 public:
  void Set(std::string line);
  // The newest line and how many lines have come so far.
  std::pair<std::string, std::uint64_t> Get() const;

 private:
  mutable std::mutex mu;
  std::string line;
  std::uint64_t count = 0;
};

// 16 lower-case hex digits from 8 bytes of the system's cryptographic source; nothing when that
// source cannot be read.
std::optional<std::string> NewToken();

}  // namespace tmavina::cmd
