#include "term/colors.h"

#include <gtest/gtest.h>

namespace tmavina::term {
namespace {

TEST(Colors, PaletteRgb) {
  EXPECT_EQ(PaletteRgb(0), 0x000000u);
  EXPECT_EQ(PaletteRgb(8), 0x808080u);
  EXPECT_EQ(PaletteRgb(15), 0xffffffu);
  EXPECT_EQ(PaletteRgb(16), 0x000000u);
  EXPECT_EQ(PaletteRgb(196), 0xff0000u);
  EXPECT_EQ(PaletteRgb(110), 0x87afd7u);
  EXPECT_EQ(PaletteRgb(232), 0x080808u);
  EXPECT_EQ(PaletteRgb(255), 0xeeeeeeu);
}

TEST(Colors, FitToTheTerminal) {
  constexpr Style kWhiteOnBlack{};
  const struct Case {
    const char* what;
    Style st;
    int colors;
    bool direct;
    Ink want;
  } cases[] = {
      // Direct colour: palette colours as their RGB values, never as small numbers that the
      // terminal would take as near-black.
      {"direct white on black", kWhiteOnBlack, 1 << 24, true, {0xffffff, 0, false}},
      {"direct grey", Style{Palette(8), Palette(4)}, 1 << 24, true, {0x808080, 0x000080, false}},
      {"direct rgb", Style{Rgb(0x123456), Rgb(0x000005), true}, 1 << 24, true, {0x123456, 0, true}},
      // 256 colours: palette as it is, RGB to the cube or the grey ramp.
      {"256 palette", Style{Palette(15), Palette(200)}, 256, false, {15, 200, false}},
      {"256 cube", Style{Rgb(0xff0000), Rgb(0x87afd7)}, 256, false, {196, 110, false}},
      {"256 near cube", Style{Rgb(0xfe0102), Rgb(0x5a8a00)}, 256, false, {196, 64, false}},
      {"256 grey ramp", Style{Rgb(0x808080), Rgb(0x121212)}, 256, false, {244, 233, false}},
      {"256 white is cube", Style{Rgb(0xffffff), Rgb(0x000000)}, 256, false, {231, 16, false}},
      // 16 colours: nearest ANSI colour; text never the same as its background.
      {"16 palette", kWhiteOnBlack, 16, false, {15, 0, false}},
      {"16 two reds", Style{Rgb(0xf01010), Palette(196)}, 16, false, {15, 9, false}},
      {"16 readable", Style{Rgb(0x101010), Rgb(0x000000)}, 16, false, {15, 0, false}},
      {"88 colours as 16", Style{Palette(40), Palette(1)}, 88, false, {10, 1, false}},
      // Hue first: a muted green stays green, amber and brown become yellow.
      {"16 muted green", Style{Palette(15), Rgb(0x46783c)}, 16, false, {15, 2, false}},
      {"16 sky blue", Style{Rgb(0x78aaff), Rgb(0x0f0a05)}, 16, false, {12, 0, false}},
      {"16 brown on brown", Style{Rgb(0xaa6e37), Rgb(0x5f3c1e)}, 16, false, {0, 3, false}},
      {"16 greys", Style{Rgb(0x9696a0), Rgb(0x5a5a64)}, 16, false, {7, 8, false}},
      {"8 amber in bold", Style{Rgb(0xf0be50), Palette(0)}, 8, false, {3, 0, true}},
      // 8 colours: bright text as bold, grey as light grey, white on black stays readable.
      {"8 white on black", kWhiteOnBlack, 8, false, {7, 0, true}},
      {"8 grey on black", Style{Palette(8), Palette(0)}, 8, false, {7, 0, false}},
      {"8 bright bg", Style{Palette(0), Palette(12)}, 8, false, {0, 4, false}},
      {"8 grey on light grey", Style{Palette(8), Palette(7)}, 8, false, {0, 7, false}},
      {"8 white on grey", Style{Palette(15), Palette(8)}, 8, false, {0, 7, false}},
      {"8 same on purpose", Style{Palette(2), Palette(2)}, 8, false, {2, 2, false}},
      // Monochrome: no colour, bold kept.
      {"mono", kWhiteOnBlack.WithBold(), 2, false, {-1, -1, true}},
      {"none", kWhiteOnBlack, 0, false, {-1, -1, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(Fit(c.st, c.colors, c.direct), c.want) << c.what;
}

}  // namespace
}  // namespace tmavina::term
