#include "term/memory_screen.h"

#include "term/cell.h"
#include "text/text.h"

namespace tmavina::term {

MemoryScreen::MemoryScreen(int width, int height) {
  Resize(width, height);
  events_.clear();  // a new screen has not been resized
}

void MemoryScreen::Resize(int width, int height) {
  frame_.Reshape(width, height, default_);
  frame_.Clear(default_);
  events_.push_back(Event{Event::Kind::Resize});
}

void MemoryScreen::Clear() {
  frame_.Clear(default_);
}

void MemoryScreen::Put(int x, int y, char32_t ch, Style st) {
  frame_.Put(x, y, Printable(ch), st);
}

Event MemoryScreen::Poll(std::chrono::milliseconds) {
  if (events_.empty()) return Event{};
  Event e = events_.front();
  events_.pop_front();
  return e;
}

std::string MemoryScreen::Row(int y) const {
  std::string out;
  if (y < 0 || y >= frame_.Height()) return out;
  for (int x = 0; x < frame_.Width(); ++x) {
    const Glyph& g = frame_.At(x, y);
    if (g.H != Half::Rest) text::Append(out, g.Ch);
  }
  return out;
}

char32_t MemoryScreen::At(int x, int y) const {
  return frame_.Inside(x, y) ? frame_.At(x, y).Ch : 0;
}

Style MemoryScreen::StyleAt(int x, int y) const {
  return frame_.Inside(x, y) ? frame_.At(x, y).St() : Style{};
}

bool MemoryScreen::Continuation(int x, int y) const {
  return frame_.Inside(x, y) && frame_.At(x, y).H == Half::Rest;
}

}  // namespace tmavina::term
