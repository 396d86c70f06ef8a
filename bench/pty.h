// A pseudo-terminal for the screen benchmarks: its master side is read all the time, so that a
// large frame never blocks the writer, and it counts the bytes each frame sends.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "term/terminal.h"
#include "tests/support/pty.h"

namespace tmavina::bench {

// The marker written after a frame tells where its bytes end.
class Terminal {
 public:
  Terminal(int width, int height) : pty_(width, height) {
    reader_ = std::thread([this] { Read(); });
  }
  ~Terminal() {
    stop_ = true;
    reader_.join();
  }
  tmavina::term::TerminalOptions Options(const char* term = "xterm-256color") const {
    return pty_.Options(term);
  }

  // Bytes written since the last call.
  std::size_t Written() {
    // The mark goes out unlocked: with a large frame still in the terminal's buffer, writing it
    // waits for the reader, which must take the lock to go on.
    if (!pty_.PutMark()) return 0;
    std::unique_lock lock(mu_);
    marks_sent_++;
    seen_.wait(lock, [this] { return marks_seen_ == marks_sent_; });
    const std::size_t n = bytes_;
    bytes_ = 0;
    return n;
  }

 private:
  void Read() {
    std::string tail;
    char buf[65536];
    while (!stop_) {
      pollfd p{pty_.Master(), POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = read(pty_.Master(), buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(mu_);
      for (ssize_t i = 0; i < n; ++i) {
        tail.push_back(buf[i]);
        if (tail.size() > kMark.size()) tail.erase(0, 1);
        if (tail == kMark) {
          bytes_ -= kMark.size() - 1;
          marks_seen_++;
          tail.clear();
          seen_.notify_all();
        } else {
          bytes_++;
        }
      }
    }
  }

  static constexpr std::string_view kMark = tmavina::support::Pty::Mark;
  tmavina::support::Pty pty_;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mu_;
  std::condition_variable seen_;
  std::size_t bytes_ = 0;
  int marks_sent_ = 0, marks_seen_ = 0;
};

}  // namespace tmavina::bench
