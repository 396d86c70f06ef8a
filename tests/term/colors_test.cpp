#include "term/colors.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tmavina::term {

void PrintTo(const Ink& ink, std::ostream* os) {
  *os << "{" << ink.Fg << ", " << ink.Bg << (ink.Bold ? ", bold}" : "}");
}

namespace {

TEST(Colors, PaletteRgbIsXterms) {
  EXPECT_EQ(PaletteRgb(0), 0x000000u);
  EXPECT_EQ(PaletteRgb(4), 0x0000eeu);
  EXPECT_EQ(PaletteRgb(8), 0x7f7f7fu);
  EXPECT_EQ(PaletteRgb(12), 0x5c5cffu);
  EXPECT_EQ(PaletteRgb(15), 0xffffffu);
  EXPECT_EQ(PaletteRgb(16), 0x000000u);
  EXPECT_EQ(PaletteRgb(196), 0xff0000u);
  EXPECT_EQ(PaletteRgb(110), 0x87afd7u);
  EXPECT_EQ(PaletteRgb(232), 0x080808u);
  EXPECT_EQ(PaletteRgb(255), 0xeeeeeeu);
}

TEST(Colors, ContrastAndDistance) {
  EXPECT_DOUBLE_EQ(Contrast(0x000000, 0xffffff), 21.0);
  EXPECT_DOUBLE_EQ(Contrast(0xffffff, 0x000000), 21.0);
  EXPECT_NEAR(Contrast(0x777777, 0xffffff), 4.48, 0.01);  // the familiar just-too-light grey
  EXPECT_NEAR(DeltaE(0x000000, 0xffffff), 100.0, 1e-3);
  EXPECT_EQ(DeltaE(0x46783c, 0x46783c), 0.0);
  EXPECT_NEAR(DeltaE(0xe65050, 0x50a0f0), DeltaE(0x50a0f0, 0xe65050), 1e-9);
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
      // Direct colour: exact RGB values; black text never as a value below 8, which ncurses
      // sends as palette black and bold then shows grey.
      {"direct white on black", kWhiteOnBlack, 1 << 24, true, {0xffffff, 0, false}},
      {"direct grey", Style{Palette(8), Palette(4)}, 1 << 24, true, {0x7f7f7f, 0x0000ee, false}},
      {"direct rgb", Style{Rgb(0x123456), Rgb(0x000005), true}, 1 << 24, true, {0x123456, 0, true}},
      {"direct bold black",
       Style{Palette(0), Rgb(0xe65050), true},
       1 << 24,
       true,
       {0x010101, 0xe65050, true}},
      // 256 colours: palette as it is, RGB to the perceptually nearest of the cube and ramp.
      {"256 palette", Style{Palette(15), Palette(200)}, 256, false, {15, 200, false}},
      {"256 cube", Style{Rgb(0xff0000), Rgb(0x87afd7)}, 256, false, {196, 110, false}},
      {"256 grey ramp", Style{Rgb(0x808080), Rgb(0x121212)}, 256, false, {244, 233, false}},
      {"256 soil stays brown", Style{Rgb(0xaa6e37), Rgb(0x5f3c1e)}, 256, false, {130, 94, false}},
      // Bold black as the cube's black, which keeps the weight and is not brightened.
      {"256 bold black", Style{Palette(0), Rgb(0xe65050), true}, 256, false, {16, 167, true}},
      {"256 white on the highlight",
       Style{Palette(15), Rgb(0x46783c), true},
       256,
       false,
       {15, 28, true}},
      // Amber on the highlight reads no worse than its own 3.04: a lighter amber.
      {"256 amber on the highlight",
       Style{Rgb(0xf0be50), Rgb(0x46783c), true},
       256,
       false,
       {221, 28, true}},
      // 16 colours: designed or nearest; bold only where it cannot brighten.
      {"16 palette", kWhiteOnBlack, 16, false, {15, 0, false}},
      {"16 bold white", kWhiteOnBlack.WithBold(), 16, false, {15, 0, true}},
      {"88 colours as 16", Style{Palette(40), Palette(1)}, 88, false, {2, 1, false}},
      {"16 sky blue", Style{Rgb(0x78aaff), Rgb(0x0f0a05)}, 16, false, {12, 0, false}},
      {"16 soil", Style{Rgb(0xaa6e37), Rgb(0x5f3c1e)}, 16, false, {3, 1, false}},
      {"16 rock", Style{Rgb(0x9696a0), Rgb(0x5a5a64)}, 16, false, {8, 7, false}},
      // Bold black drops the bold; black on a blue that it cannot be read on turns white.
      {"16 letters on red", Style{Palette(0), Rgb(0xe65050), true}, 16, false, {0, 9, false}},
      {"16 letters on blue", Style{Palette(0), Rgb(0x50a0f0), true}, 16, false, {15, 12, true}},
      // White cannot be read on the highlight's green as shown: black, without the bold.
      {"16 highlight", Style{Palette(15), Rgb(0x46783c), true}, 16, false, {0, 2, false}},
      {"16 readable", Style{Rgb(0x101010), Rgb(0x000000)}, 16, false, {0, 0, false}},
      // 8 colours: nothing bold that the style does not make bold; bright text only in bold.
      {"8 white on black", kWhiteOnBlack, 8, false, {7, 0, false}},
      {"8 bold white", kWhiteOnBlack.WithBold(), 8, false, {7, 0, true}},
      {"8 grey on black", Style{Palette(8), Palette(0)}, 8, false, {7, 0, false}},
      // The fog's shade as black dots over red: dark, where red dots over black glare.
      {"8 fog", Style{Rgb(0x462d19), Rgb(0x23160c)}, 8, false, {0, 1, false}},
      {"16 fog", Style{Rgb(0x462d19), Rgb(0x23160c)}, 16, false, {0, 1, false}},
      {"8 crystal", Style{Rgb(0x5ae6ff), Rgb(0x5f3c1e), true}, 8, false, {6, 1, true}},
      {"8 black on bright blue", Style{Palette(0), Palette(12)}, 8, false, {7, 4, false}},
      {"8 same on purpose", Style{Palette(2), Palette(2)}, 8, false, {2, 2, false}},
      // Monochrome: no colour, bold kept.
      {"mono", kWhiteOnBlack.WithBold(), 2, false, {-1, -1, true}},
      {"none", kWhiteOnBlack, 0, false, {-1, -1, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(Fit(c.st, c.colors, c.direct), c.want) << c.what;
}

TEST(Colors, Ansi16) {
  EXPECT_EQ(Ansi16(Palette(9)), 9);
  EXPECT_EQ(Ansi16(Palette(196)), 9);
  EXPECT_EQ(Ansi16(Rgb(0x5f3c1e)), 1);   // soil
  EXPECT_EQ(Ansi16(Rgb(0x3cc8be)), 6);   // teal group, apart from the crystal's 14
  EXPECT_EQ(Ansi16(Rgb(0x5ae6ff)), 14);  // crystal
}

}  // namespace
}  // namespace tmavina::term
