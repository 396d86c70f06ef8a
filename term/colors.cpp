#include "term/colors.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tmavina::term {
namespace {

constexpr std::array<std::uint32_t, 16> kAnsi = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};
constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};

int R(std::uint32_t c) {
  return static_cast<int>((c >> 16) & 0xff);
}
int G(std::uint32_t c) {
  return static_cast<int>((c >> 8) & 0xff);
}
int B(std::uint32_t c) {
  return static_cast<int>(c & 0xff);
}

int Distance(std::uint32_t a, std::uint32_t b) {
  const int r = R(a) - R(b), g = G(a) - G(b), bl = B(a) - B(b);
  return r * r + g * g + bl * bl;
}

std::uint32_t ToRgb(Color c) {
  return c.RGB ? (c.V & 0xffffff) : PaletteRgb(c.V);
}

// The ANSI colour for an RGB one on a terminal of n = 8 or 16 colours. Hue comes first: plain
// RGB distance would turn a muted green into olive (yellow on most terminals), under white
// text. Greys keep their lightness; bright variants need 16 colours.
int NearestAnsi(std::uint32_t rgb, int n) {
  const int r = R(rgb), g = G(rgb), b = B(rgb);
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const bool bright = n >= 16 && hi >= 200;
  if (hi < 48) return 0;
  if (hi - lo < 40 || (hi - lo) * 4 < hi) {
    if (hi < 112) return n >= 16 && hi >= 80 ? 8 : 0;
    return bright ? 15 : 7;
  }
  // Hue in degrees; yellow sits at 45, between the brown of the Linux console and xterm's
  // yellow, so that amber and brown stay in it.
  const double d = hi - lo;
  double hue = hi == r   ? 60 * ((g - b) / d)
               : hi == g ? 60 * (2 + (b - r) / d)
                         : 60 * (4 + (r - g) / d);
  if (hue < 0) hue += 360;
  constexpr std::array<std::pair<double, int>, 6> hues = {
      {{0, 1}, {45, 3}, {120, 2}, {180, 6}, {240, 4}, {300, 5}}};
  int best = 1;
  double bestDist = 360;
  for (const auto& [h, ansi] : hues) {
    double dist = std::abs(hue - h);
    dist = std::min(dist, 360 - dist);
    if (dist < bestDist) {
      bestDist = dist;
      best = ansi;
    }
  }
  return bright ? best + 8 : best;
}

int NearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kCube[static_cast<std::size_t>(i)]) <
        std::abs(v - kCube[static_cast<std::size_t>(best)])) {
      best = i;
    }
  }
  return best;
}

// The nearer of the cube colour and the grey step; the 16 ANSI ones are left out because
// themes often change them.
int Nearest256(std::uint32_t rgb) {
  const int cube = 16 + 36 * NearestLevel(R(rgb)) + 6 * NearestLevel(G(rgb)) + NearestLevel(B(rgb));
  const int avg = (R(rgb) + G(rgb) + B(rgb)) / 3;
  const int grey = 232 + std::clamp((avg - 8 + 5) / 10, 0, 23);
  const auto c = static_cast<std::uint32_t>(cube), g = static_cast<std::uint32_t>(grey);
  return Distance(rgb, PaletteRgb(g)) < Distance(rgb, PaletteRgb(c)) ? grey : cube;
}

// A palette colour the terminal has is used as it is: it may be themed, and the theme knows best.
int Indexed(Color c, int colors) {
  if (!c.RGB && c.V < static_cast<std::uint32_t>(colors)) return static_cast<int>(c.V);
  return colors >= 256 ? Nearest256(ToRgb(c)) : NearestAnsi(ToRgb(c), std::min(colors, 16));
}

bool Dark(int ansi) {
  return ansi == 0 || ansi == 1 || ansi == 4 || ansi == 5;
}

}  // namespace

std::uint32_t PaletteRgb(std::uint32_t index) {
  index &= 0xff;
  if (index < 16) return kAnsi[index];
  if (index >= 232) {
    const std::uint32_t v = 8 + 10 * (index - 232);
    return v << 16 | v << 8 | v;
  }
  const std::uint32_t i = index - 16;
  const auto level = [](std::uint32_t l) { return static_cast<std::uint32_t>(kCube[l]); };
  return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

Ink Fit(const Style& st, int colors, bool direct) {
  Ink ink{-1, -1, st.Bold};
  if (colors < 8) return ink;
  if (direct) {
    // The terminal takes values below 8 as palette colours, so near-black stays black.
    const auto rgb = [](Color c) {
      const std::uint32_t v = ToRgb(c);
      return static_cast<int>(v < 8 ? 0 : v);
    };
    ink.Fg = rgb(st.Fg);
    ink.Bg = rgb(st.Bg);
    return ink;
  }
  // 88-colour terminals have a cube of their own; they get the ANSI colours only.
  if (colors >= 16) {
    const int n = colors >= 256 ? 256 : 16;
    ink.Fg = Indexed(st.Fg, n);
    ink.Bg = Indexed(st.Bg, n);
    if (n == 16 && ink.Fg == ink.Bg && st.Fg != st.Bg) ink.Fg = Dark(ink.Bg % 8) ? 15 : 0;
    return ink;
  }
  // Eight colours: bright text is the base colour in bold, which most such terminals (the
  // Linux console among them) show bright. Grey becomes light grey rather than bold black, which
  // terminals that do not brighten bold would show as black on black.
  const int fg = Indexed(st.Fg, 16);
  if (fg == 8) {
    ink.Fg = 7;
  } else if (fg > 8) {
    ink.Fg = fg - 8;
    ink.Bold = true;
  } else {
    ink.Fg = fg;
  }
  ink.Bg = Indexed(st.Bg, 8);
  if (ink.Fg == ink.Bg && st.Fg != st.Bg) {
    ink.Fg = Dark(ink.Bg) ? 7 : 0;
    ink.Bold = st.Bold;
  }
  return ink;
}

}  // namespace tmavina::term
