// A frame: the grid of cells a screen shows, with wide characters as two halves, and the
// cells in which two frames differ. Every screen keeps its frames in these.
#pragma once

#include <cstdint>
#include <vector>

#include "term/screen.h"

namespace tmavina::term {

enum class Half : std::uint8_t {
  None,  // a cell of its own
  Lead,  // the first half of a wide character
  Rest,  // the second half, which holds no code point
};

// One cell, packed small: whole frames of them are filled and compared twenty times a second.
// Colours keep what a terminal can use: a palette index below 2^24 and 24 bits of RGB.
struct Glyph {
  char32_t Ch = U' ';
  std::uint32_t Fg = 0;
  std::uint32_t Bg = 0;
  bool Bold = false;
  Half H = Half::None;

  Glyph() = default;
  Glyph(char32_t ch, const Style& st, Half h = Half::None)
      : Ch(ch), Fg(Pack(st.Fg)), Bg(Pack(st.Bg)), Bold(st.Bold), H(h) {}
  Style St() const { return Style{Unpack(Fg), Unpack(Bg), Bold}; }
  bool operator==(const Glyph&) const = default;

  // What a frame holds where nothing is known: it equals no glyph that Put makes.
  static Glyph Unknown() {
    Glyph g;
    g.Ch = 0xFFFFFFFF;
    return g;
  }

  static std::uint32_t Pack(Color c) { return c.RGB ? (c.V & 0xFFFFFF) | 0x1000000 : c.V; }
  static Color Unpack(std::uint32_t v) {
    return v & 0x1000000 ? Rgb(v & 0xFFFFFF) : Palette(static_cast<int>(v));
  }
};

class Frame {
 public:
  // What becomes of a wide character put into the last column: kept as a cell of its own (the
  // in-memory screen), or a blank, since a terminal would wrap it onto the next row.
  enum class Edge : std::uint8_t { Keep, Blank };

  explicit Frame(Edge edge = Edge::Keep) : edge_(edge) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  const Glyph& At(int x, int y) const { return cells_[Index(x, y)]; }
  // The cells of row y, Width() of them.
  const Glyph* Row(int y) const { return cells_.data() + Index(0, y); }
  Glyph* Row(int y) { return cells_.data() + Index(0, y); }

  // New size: cells that stay keep what they had, new ones are blanks in `blank`; a wide
  // character cut in two by the new right edge becomes a blank.
  void Reshape(int width, int height, const Style& blank);
  // Every cell a blank in the style.
  void Clear(const Style& st);
  // Every cell unknown: each differs from anything a frame can hold, so that the next
  // comparison finds the whole frame changed.
  void Forget();
  // Puts a printable code point (see Printable) into the cell; a wide one covers (x + 1, y)
  // too. Writing over either half of a wide one blanks the other half. Outside, nothing.
  void Put(int x, int y, char32_t ch, const Style& st);

  // Calls f(x, y, glyph) for each cell that differs from `before` (a frame of the same size),
  // or for every cell when `before` is null; a wide character once, at its first half. Left to
  // right, top to bottom.
  template <typename F>
  void Changes(const Frame* before, F&& f) const {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = Index(x, y);
        const Glyph& g = cells_[i];
        if (g.H == Half::Rest) continue;
        // A second half always matches its first, so comparing the first says it all.
        if (before && g == before->cells_[i]) continue;
        f(x, y, g);
      }
    }
  }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
  Glyph& Ref(int x, int y) { return cells_[Index(x, y)]; }
  // Blanks the other half of a wide character that (x, y) is a half of.
  void Split(int x, int y);

  Edge edge_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Glyph> cells_;
};

}  // namespace tmavina::term
