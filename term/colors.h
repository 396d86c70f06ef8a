// Fitting a style's colours to what a terminal can show, judged as the terminal shows them.
#pragma once

#include <cstdint>

#include "term/screen.h"

namespace tmavina::term {

// The RGB value xterm gives a palette colour by default (0-15: its own sixteen; 16-255: the
// 6x6x6 cube and the grey ramp). Only the low 8 bits of the index count.
std::uint32_t PaletteRgb(std::uint32_t index);

// WCAG contrast ratio of two RGB colours, 1 to 21.
double Contrast(std::uint32_t a, std::uint32_t b);
// CIEDE2000 colour difference of two RGB colours; about 2 is just noticeable, 10 is plainly
// another colour.
double DeltaE(std::uint32_t a, std::uint32_t b);

// Colours as curses takes them: colour numbers, or -1 for none at all (monochrome). On a
// direct-colour terminal the numbers are RGB values.
struct Ink {
  int Fg = -1;
  int Bg = -1;
  bool Bold = false;
  bool operator==(const Ink&) const = default;
};

// The style on a terminal with `colors` colours; `direct` when it takes 24-bit values.
// 24-bit colours go out exactly; with fewer colours each stands in by its designed or
// perceptually nearest palette colour, text keeps its contrast, and bold never brightens a
// colour behind our back (bold palette 0-7 shows as 8-15 in xterm, urxvt and Windows Terminal).
Ink Fit(const Style& st, int colors, bool direct);

// A colour on a terminal of sixteen colours, as the game's design has it: 0-7 the normal and
// 8-15 the bright ANSI colours. For text on a colour use Fit(style, 16, false), which also keeps
// the text readable.
int Ansi16(Color c);

}  // namespace tmavina::term
