/*
 * Keeps a row-major grid of glyphs where a two-column character fills a Lead cell and the Rest
 * cell right of it; writing and resizing blank a half that loses its partner.
 */
#include "term/frame.h"

#include <algorithm>

#include "term/cell.h"

namespace tmavina::term {

void Frame::Reshape(int width, int height, const Style& blank) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<Glyph> next(static_cast<std::size_t>(width * height), Glyph{U' ', blank});
  for (int y = 0; y < std::min(height, height_); ++y) {
    for (int x = 0; x < std::min(width, width_); ++x) {
      next[static_cast<std::size_t>(y * width + x)] = At(x, y);
    }
    // Cut from 10 columns to 5, a Lead at x = 4 loses its Rest at 5.
    if (width < width_ && width > 0 && At(width - 1, y).H == Half::Lead) {
      next[static_cast<std::size_t>(y * width + width - 1)] = Glyph{U' ', At(width - 1, y).St()};
    }
  }
  cells_ = std::move(next);
  width_ = width;
  height_ = height;
}

void Frame::Clear(const Style& st) {
  std::fill(cells_.begin(), cells_.end(), Glyph{U' ', st});
}

void Frame::Forget() {
  std::fill(cells_.begin(), cells_.end(), Glyph::Unknown());
}

// The cell itself keeps its character, so the caller must overwrite it.
void Frame::Split(int x, int y) {
  Glyph& c = Ref(x, y);
  if (c.H == Half::Lead) Ref(x + 1, y) = Glyph{U' ', c.St()};
  if (c.H == Half::Rest) Ref(x - 1, y) = Glyph{U' ', c.St()};
  c.H = Half::None;
}

void Frame::Put(int x, int y, char32_t ch, const Style& st) {
  if (!Inside(x, y)) return;
  const bool wide = Columns(ch) == 2;
  Split(x, y);
  if (wide && x + 1 < width_) {
    // This cell may be another character's Lead, with its Rest at x + 2.
    Split(x + 1, y);
    Ref(x, y) = Glyph{ch, st, Half::Lead};
    Ref(x + 1, y) = Glyph{0, st, Half::Rest};
  } else {
    // Unless the edge is Blank, a wide character stays in the last column without a Rest.
    Ref(x, y) = Glyph{wide && edge_ == Edge::Blank ? U' ' : ch, st};
  }
}

}  // namespace tmavina::term
