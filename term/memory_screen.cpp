#include "term/memory_screen.h"

#include <algorithm>

#include "term/cell.h"
#include "text/text.h"

namespace tmavina::term {

MemoryScreen::MemoryScreen(int width, int height) {
  Resize(width, height);
  events_.clear();  // a new screen has not been resized
}

void MemoryScreen::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  cells_.assign(static_cast<std::size_t>(width_ * height_), Cell{U' ', default_, false});
  events_.push_back(Event{Event::Kind::Resize});
}

void MemoryScreen::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', default_, false});
}

void MemoryScreen::Split(int x, int y) {
  Cell& c = Ref(x, y);
  if (c.Cont) {
    Ref(x - 1, y).Ch = U' ';
    c = Cell{U' ', c.St, false};
  } else if (x + 1 < width_ && Ref(x + 1, y).Cont) {
    Ref(x + 1, y) = Cell{U' ', c.St, false};
    c.Ch = U' ';
  }
}

void MemoryScreen::Put(int x, int y, char32_t ch, Style st) {
  if (!Inside(x, y)) return;
  ch = Printable(ch);
  const bool wide = Columns(ch) == 2;
  Split(x, y);
  if (wide && x + 1 < width_) {
    Split(x + 1, y);
    Ref(x + 1, y) = Cell{0, st, true};
  }
  Ref(x, y) = Cell{ch, st, false};
}

Event MemoryScreen::Poll(std::chrono::milliseconds) {
  if (events_.empty()) return Event{};
  Event e = events_.front();
  events_.pop_front();
  return e;
}

std::string MemoryScreen::Row(int y) const {
  std::string out;
  if (y < 0 || y >= height_) return out;
  for (int x = 0; x < width_; ++x) {
    const Cell& c = CellAt(x, y);
    if (!c.Cont) text::Append(out, c.Ch);
  }
  return out;
}

char32_t MemoryScreen::At(int x, int y) const {
  return Inside(x, y) ? CellAt(x, y).Ch : 0;
}

Style MemoryScreen::StyleAt(int x, int y) const {
  return Inside(x, y) ? CellAt(x, y).St : Style{};
}

bool MemoryScreen::Continuation(int x, int y) const {
  return Inside(x, y) && CellAt(x, y).Cont;
}

}  // namespace tmavina::term
