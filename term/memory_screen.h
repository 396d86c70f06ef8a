// A screen kept in memory, for tests: what was drawn can be read back cell by cell, and events
// are queued by hand.
#pragma once

#include <atomic>
#include <deque>
#include <string>

#include "term/frame.h"
#include "term/screen.h"

namespace tmavina::term {

class MemoryScreen : public Screen {
 public:
  MemoryScreen(int width, int height);

  std::pair<int, int> Size() const override { return {frame_.Width(), frame_.Height()}; }
  // A wide code point at x also marks x + 1 as its continuation; in the last column it is kept
  // without one. Writing over either half of a wide one blanks the other half.
  void Put(int x, int y, char32_t ch, Style st) override;
  void SetDefault(Style st) override { default_ = st; }
  void Clear() override;
  void Show() override { ++shows_; }
  void Sync() override { ++syncs_; }
  // The oldest queued event, or None at once: it never waits.
  Event Poll(std::chrono::milliseconds timeout) override;
  void Wake() override { wakes_.fetch_add(1, std::memory_order_relaxed); }

  // The row as UTF-8, continuation cells left out and trailing blanks kept: a row of width w
  // holding one wide character has w - 1 code points. Empty outside the screen.
  std::string Row(int y) const;
  // The code point in a cell; 0 in a continuation cell and outside the screen.
  char32_t At(int x, int y) const;
  // A continuation cell has its wide character's style.
  Style StyleAt(int x, int y) const;
  bool Continuation(int x, int y) const;

  // New size, every cell blank in the default style, and a Resize event queued.
  void Resize(int width, int height);
  void Push(Event e) { events_.push_back(e); }
  int Shows() const { return shows_; }
  int Syncs() const { return syncs_; }
  int Wakes() const { return wakes_.load(std::memory_order_relaxed); }

 private:
  Style default_;
  Frame frame_{Frame::Edge::Keep};
  std::deque<Event> events_;
  int shows_ = 0;
  int syncs_ = 0;
  std::atomic<int> wakes_{0};
};

}  // namespace tmavina::term
