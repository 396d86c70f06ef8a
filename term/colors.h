// Fitting a style's colours to what a terminal can show.
#pragma once

#include <cstdint>

#include "term/screen.h"

namespace tmavina::term {

// The RGB value xterm gives a palette colour by default (16-255: the 6x6x6 cube and the grey
// ramp). Only the low 8 bits of the index count.
std::uint32_t PaletteRgb(std::uint32_t index);

// Colours as curses takes them: colour numbers, or -1 for none at all (monochrome). On a
// direct-colour terminal the numbers are RGB values.
struct Ink {
  int Fg = -1;
  int Bg = -1;
  bool Bold = false;
  bool operator==(const Ink&) const = default;
};

// The style on a terminal with `colors` colours; `direct` when it takes 24-bit values.
Ink Fit(const Style& st, int colors, bool direct);

}  // namespace tmavina::term
