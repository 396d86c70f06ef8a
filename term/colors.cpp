#include "term/colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tmavina::term {
namespace {

// xterm's defaults, which the palettes below were designed on.
constexpr std::array<std::uint32_t, 16> kXterm = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};
constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};

constexpr int kBlack256 = 16;  // the cube's black, which no terminal brightens
constexpr int kWhite256 = 231;
// Black text on a direct-colour terminal. ncurses sends the values 0-7 as palette colours
// (SGR 30-37), which bold turns grey; 1,1,1 always goes as RGB and is black to the eye.
constexpr int kDirectBlack = 0x010101;

// How each of the game's own colours stands in on fewer colours, designed as one palette on
// xterm's sixteen: map cells keep their own look (fog dark, soil earthy, rock grey), group
// colours stay apart from every map cell and, as far as the colours go, from each other; -1 is
// the perceptually nearest colour. Each stands for its colour also as a flat fill: the guide's
// overview draws the map's colours as blocks. On eight colours a bright index (8-15) is shown only
// where the style is bold, as the base colour in bold.
struct Stand {
  std::uint32_t Rgb;
  int C256, C16, C8;
};
constexpr std::array<Stand, 15> kDesigned = {{
    {0x462d19, 237, 1, 1},  // fog: the soil's red in the dark
    {0x23160c, 52, 0, 0},   // (black on few colours, as the guide's overview draws the unseen)
    {0xaa6e37, -1, 3, 3},   // soil: yellow dots
    {0x5f3c1e, -1, 1, 1},   // on red
    {0x9696a0, -1, 8, 7},   // rock: grey
    {0x5a5a64, -1, 7, 0},
    {0x46783c, 28, 2, 2},  // highlight: a green that white text reads on at 256
    // Groups, in the order of the group table; the first five apart even on eight colours.
    {0xe65050, -1, 9, 5},
    {0x50a0f0, -1, 12, 4},
    {0x5ac85a, -1, 2, 2},
    {0xe6aa28, -1, 11, 3},
    {0xc864dc, -1, 13, 5},
    {0x3cc8be, -1, 6, 6},
    {0xf0823c, -1, 3, 3},
    {0xaaaaf0, -1, 15, 4},
}};

// Map textures whose two colours stand in as a pair on sixteen and eight colours. The fog's
// shade is three quarters foreground: drawn in red over black it fills the screen with a bright
// red; black dots over red give the dark red-brown it is meant to be.
struct Pair {
  std::uint32_t Fg, Bg;
  int Fg16, Bg16;
};
constexpr std::array<Pair, 1> kDesignedPairs = {{
    {0x462d19, 0x23160c, 0, 1},  // fog
}};

const Stand* Designed(std::uint32_t rgb) {
  for (const Stand& s : kDesigned) {
    if (s.Rgb == rgb) return &s;
  }
  return nullptr;
}

double Linear(std::uint32_t c) {
  const double v = static_cast<double>(c & 0xff) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(std::uint32_t c) {
  return 0.2126 * Linear(c >> 16) + 0.7152 * Linear(c >> 8) + 0.0722 * Linear(c);
}

struct Lab {
  double L = 0, A = 0, B = 0;
};

Lab ToLab(std::uint32_t c) {
  const double r = Linear(c >> 16), g = Linear(c >> 8), b = Linear(c);
  // sRGB to XYZ, relative to the D65 white
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double Ciede2000(const Lab& p, const Lab& q) {
  using std::numbers::pi;
  const auto pow7 = [](double v) { return std::pow(v, 7); };
  const double rad = pi / 180;
  const double cm = (std::hypot(p.A, p.B) + std::hypot(q.A, q.B)) / 2;
  const double g = 0.5 * (1 - std::sqrt(pow7(cm) / (pow7(cm) + pow7(25))));
  const double a1 = (1 + g) * p.A, a2 = (1 + g) * q.A;
  const double c1 = std::hypot(a1, p.B), c2 = std::hypot(a2, q.B);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) / (pi / 180);
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.B, a1), h2 = hue(q.B, a2);
  const double dl = q.L - p.L, dc = c2 - c1;
  double dh = 0;
  if (c1 * c2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh * rad / 2);
  const double lm = (p.L + q.L) / 2, cpm = (c1 + c2) / 2;
  double hm = h1 + h2;
  if (c1 * c2 != 0) {
    if (std::abs(h1 - h2) > 180) hm += hm < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos((hm - 30) * rad) + 0.24 * std::cos(2 * hm * rad) +
                   0.32 * std::cos((3 * hm + 6) * rad) - 0.20 * std::cos((4 * hm - 63) * rad);
  const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt(pow7(cpm) / (pow7(cpm) + pow7(25)));
  const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
  const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
  const double rt = -std::sin(2 * dTheta * rad) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dc / sc) * (dH / sh));
}

// The palette in Lab, worked out once.
const std::array<Lab, 256>& PaletteLab() {
  static const std::array<Lab, 256> lab = [] {
    std::array<Lab, 256> out;
    for (std::uint32_t i = 0; i < 256; ++i) out[i] = ToLab(PaletteRgb(i));
    return out;
  }();
  return lab;
}

// The palette index from..to-1 that looks nearest to rgb, among those `fits` allows.
template <typename Fits>
int Nearest(std::uint32_t rgb, int from, int to, Fits fits) {
  const Lab want = ToLab(rgb);
  int best = -1;
  double bestDistance = 0;
  for (int i = from; i < to; ++i) {
    if (!fits(i)) continue;
    const double d = Ciede2000(want, PaletteLab()[static_cast<std::size_t>(i)]);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int Nearest(std::uint32_t rgb, int from, int to) {
  return Nearest(rgb, from, to, [](int) { return true; });
}

std::uint32_t ToRgb(Color c) {
  return c.RGB ? (c.V & 0xffffff) : PaletteRgb(c.V);
}

// A colour among the n a terminal has (256: the 16 ANSI ones are left to palette colours,
// because themes often change them; 8: bright ones only where `bright` allows).
int Index(Color c, int n, bool bright) {
  const int limit = n == 8 && bright ? 16 : n;
  if (!c.RGB && c.V < static_cast<std::uint32_t>(limit)) return static_cast<int>(c.V);
  const std::uint32_t rgb = ToRgb(c);
  if (const Stand* s = Designed(rgb)) {
    const int i = n == 256 ? s->C256 : n == 16 ? s->C16 : s->C8;
    if (i >= 0 && i < limit) return i;
  }
  return n == 256 ? Nearest(rgb, 16, 256) : Nearest(rgb, 0, limit);
}

// Settles bold against the foreground: bold palette 0-7 would be shown as 8-15. On 256 colours
// the cube's copy keeps the colour and the weight; on 16 the weight goes; on 8 a bright colour
// is its base colour in bold.
Ink Settle(int fg, int bg, bool bold, int n) {
  if (n == 256) {
    if (bold && fg < 8)
      fg = fg == 0 ? kBlack256 : Nearest(kXterm[static_cast<std::size_t>(fg)], 16, 256);
    return {fg, bg, bold};
  }
  if (n == 8) return fg >= 8 ? Ink{fg - 8, bg, true} : Ink{fg, bg, false};
  return {fg, bg, bold && fg >= 8};
}

// The colour an ink's foreground shows in.
std::uint32_t ShownFg(const Ink& ink, int n) {
  const int fg = ink.Bold && ink.Fg < 8 && n <= 16 ? ink.Fg + 8 : ink.Fg;
  return PaletteRgb(static_cast<std::uint32_t>(fg));
}

}  // namespace

std::uint32_t PaletteRgb(std::uint32_t index) {
  index &= 0xff;
  if (index < 16) return kXterm[index];
  if (index >= 232) {
    const std::uint32_t v = 8 + 10 * (index - 232);
    return v << 16 | v << 8 | v;
  }
  const std::uint32_t i = index - 16;
  const auto level = [](std::uint32_t l) { return static_cast<std::uint32_t>(kCube[l]); };
  return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

double Contrast(std::uint32_t a, std::uint32_t b) {
  const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
  return x > y ? x / y : y / x;
}

double DeltaE(std::uint32_t a, std::uint32_t b) {
  return Ciede2000(ToLab(a), ToLab(b));
}

int Ansi16(Color c) {
  return Index(c, 16, true);
}

Ink Fit(const Style& st, int colors, bool direct) {
  if (colors < 8) return Ink{-1, -1, st.Bold};
  if (direct) {
    const int fg = static_cast<int>(ToRgb(st.Fg)), bg = static_cast<int>(ToRgb(st.Bg));
    // Values below 8 are palette colours to the terminal; as a background black stays black.
    return Ink{fg < 8 ? kDirectBlack : fg, bg < 8 ? 0 : bg, st.Bold};
  }
  // 88-colour terminals have a cube of their own; they get the ANSI colours only.
  const int n = colors >= 256 ? 256 : colors >= 16 ? 16 : 8;
  if (n <= 16 && st.Fg.RGB && st.Bg.RGB) {
    for (const Pair& p : kDesignedPairs) {
      if (p.Fg == (st.Fg.V & 0xffffff) && p.Bg == (st.Bg.V & 0xffffff))
        return {p.Fg16, p.Bg16, false};
    }
  }
  const int bg = Index(st.Bg, n, false);
  Ink ink = Settle(Index(st.Fg, n, st.Bold), bg, st.Bold, n);

  // Text keeps the contrast it was given, up to the goal for the depth; black text (the animal
  // letters, the hot-and-cold box, the leave question) is held to 4.5 everywhere. Pairs below
  // 3:1 are the map's textures, not text, and keep their design.
  const std::uint32_t meantFg = ToRgb(st.Fg), shownBg = PaletteRgb(static_cast<std::uint32_t>(bg));
  const double meant = Contrast(meantFg, ToRgb(st.Bg));
  const double goal = n == 256 || meantFg == 0 ? 4.5 : 3.0;
  const double target = std::min(meant, goal);
  if (meant < 3 || Contrast(ShownFg(ink, n), shownBg) >= target) return ink;
  const auto reads = [&](int i) {
    return Contrast(PaletteRgb(static_cast<std::uint32_t>(i)), shownBg) >= target;
  };
  if (n == 256) {
    if (const int i = Nearest(meantFg, 16, 256, reads); i >= 0) return Ink{i, bg, st.Bold};
  }
  // Black or white, whichever reads better on the colour as shown.
  const int white = n == 256 ? kWhite256 : n == 16 || st.Bold ? 15 : 7;
  const int black = n == 256 ? kBlack256 : 0;
  const bool useWhite =
      Contrast(PaletteRgb(static_cast<std::uint32_t>(white)), shownBg) > Contrast(0, shownBg);
  return Settle(useWhite ? white : black, bg, st.Bold, n);
}

}  // namespace tmavina::term
