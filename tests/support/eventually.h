// Waiting for an event on another thread, with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tmavina::support {

// Polls until pred holds or the deadline passes; for events on other threads, never for pacing.
// The deadline is generous because it only matters when a test fails, and sanitizer builds on a
// busy machine are slow (a 4 MiB line takes seconds there).
inline bool Eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30),
                       std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace tmavina::support
