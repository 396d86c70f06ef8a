// The monotonic clock as the client and the finder see it, replaceable so that pacing, flash
// lifetime and room age can be tested without sleeping.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace tmavina::client {

using Time = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

struct Clock {
  virtual ~Clock() = default;
  virtual Time Now() = 0;
};

// The real steady clock, shared.
std::shared_ptr<Clock> SteadyClock();

// A clock that moves only when told to. Safe to read and move from any thread.
class ManualClock : public Clock {
 public:
  // Starts well away from the zero time, which the stepping code treats as "long ago".
  ManualClock() : now(std::chrono::hours(1)) {}

  Time Now() override {
    std::lock_guard lock(mu);
    return now;
  }
  void Advance(Duration d) {
    std::lock_guard lock(mu);
    now += d;
  }

 private:
  std::mutex mu;
  Time now;
};

}  // namespace tmavina::client
