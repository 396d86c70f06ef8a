// What a player sees: the interface's styles sent through each backend at each colour depth,
// read back from a model of xterm fed the real bytes, and judged as pixels are, by contrast and
// by perceptual colour difference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmd/tmavina/ui/ui.h"
#include "term/cell.h"
#include "term/colors.h"
#include "term/frame.h"
#include "term/vt_writer.h"
#include "tests/term/vt.h"
#include "text/text.h"

#ifndef _WIN32
#include "term/terminal.h"
#include "tests/support/pty.h"
#endif

namespace tmavina::term {
namespace {

using namespace tmavina::ui;

enum class Kind {
  Text,       // read against its background
  BlackText,  // black on a colour: 4.5 on every depth
  Map,        // a map cell
  Group,      // a player on the group's colour
  Block,      // a map colour as the guide's overview draws it, a block of the colour
};

struct Sample {
  std::string what;
  std::string text;  // two columns
  Style st;
  Kind kind;
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  for (int g = 0; g < 8; ++g) {
    out.push_back(
        {"letters on group " + std::to_string(g), "Mr", playerStyle(g, false), Kind::Group});
  }
  for (int level = 0; level < 6; ++level) {
    const Style box =
        styleNormal.Background(Rgb(radarColors[level])).Foreground(Palette(0)).WithBold();
    out.push_back({"hot-and-cold " + std::to_string(level), "HO", box, Kind::BlackText});
  }
  out.push_back({"question", "Op", Style{Palette(0), styleAlert.Fg, true}, Kind::BlackText});
  out.push_back({"status bar", "pa", styleHighlight, Kind::Text});
  out.push_back({"bar title", "TM", styleHighlight.Foreground(Rgb(0xf0be50)), Kind::Text});
  out.push_back({"banner", "SE", styleHighlight.Foreground(Rgb(0xfff0aa)), Kind::Text});
  out.push_back({"end title", "VŠ", styleHighlight.Foreground(Rgb(0xffe678)), Kind::Text});
  out.push_back({"alert", "Ch", styleAlert, Kind::Text});
  out.push_back({"title", "TM", styleTitle, Kind::Text});
  out.push_back({"hint", "ši", styleHint, Kind::Text});
  out.push_back({"name", "Ev", styleNormal.WithBold(), Kind::Text});
  out.push_back({"sensed", "??", styleSensed, Kind::Text});
  out.push_back({"crystal", "◆ ", styleCrystal, Kind::Text});
  out.push_back({"fog", "▓▓", styleUnseen, Kind::Map});
  out.push_back({"soil", "░░", styleSoil, Kind::Map});
  out.push_back({"rock", "▓▓", styleRock, Kind::Map});
  out.push_back({"open", "  ", styleOpen, Kind::Map});
  for (const Color c :
       {styleUnseen.Bg, styleRock.Fg, styleSoil.Bg, styleOpen.Bg, styleCrystal.Fg}) {
    out.push_back({"block", "██", styleNormal.Foreground(c), Kind::Block});
  }
  return out;
}

constexpr int kWidth = 4;

template <typename Target>
void Draw(Target& t, const std::vector<Sample>& samples) {
  for (std::size_t row = 0; row < samples.size(); ++row) {
    int x = 0;
    for (std::size_t i = 0; i < samples[row].text.size();) {
      char32_t ch = 0;
      i += text::Sequence(samples[row].text, i, ch);
      t.Put(x++, static_cast<int>(row), ch, samples[row].st);
    }
  }
}

double Linear(std::uint32_t c) {
  const double v = static_cast<double>(c & 0xff) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The colour a cell reads as from a little way off: a shade glyph mixes its colours by how much
// of the cell it covers; a crystal is its diamond.
std::uint32_t Seen(const Vt::Cell& c) {
  const std::uint32_t fg = Vt::ShownFg(c), bg = Vt::ShownBg(c);
  double cover = 0;
  if (c.Text == "▓") cover = 0.75;
  if (c.Text == "░") cover = 0.25;
  if (c.Text == "◆") return fg;
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double v = cover * Linear(fg >> shift) + (1 - cover) * Linear(bg >> shift);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out |= static_cast<std::uint32_t>(std::lround(e * 255)) << shift;
  }
  return out;
}

// What a player would see amiss, on one terminal's screen.
void Judge(const Vt& vt, const std::vector<Sample>& samples, const Depth& depth) {
  const bool small = !depth.Direct && depth.Colors < 256;
  std::vector<std::uint32_t> groups, map, blocks;
  std::uint32_t fog = 0, soil = 0, rock = 0, open = 0;
  for (std::size_t row = 0; row < samples.size(); ++row) {
    const Sample& s = samples[row];
    SCOPED_TRACE(s.what);
    const Vt::Cell& c = vt.At(0, static_cast<int>(row));
    const std::uint32_t fg = Vt::ShownFg(c), bg = Vt::ShownBg(c);
    const std::uint32_t meantFg = s.st.Fg.RGB ? s.st.Fg.V : PaletteRgb(s.st.Fg.V);
    const std::uint32_t meantBg = s.st.Bg.RGB ? s.st.Bg.V : PaletteRgb(s.st.Bg.V);
    if (depth.Direct) {  // 24-bit colours as they are
      EXPECT_LT(DeltaE(fg, meantFg), 1.0);
      EXPECT_EQ(bg, meantBg);
    }
    const double contrast = Contrast(fg, bg);
    switch (s.kind) {
      case Kind::Group:
        groups.push_back(bg);
        [[fallthrough]];
      case Kind::BlackText:
        EXPECT_GE(contrast, 4.5);
        EXPECT_TRUE(fg == 0 || fg == 0x010101 || (small && fg == PaletteRgb(15)) ||
                    (depth.Colors == 8 && fg == PaletteRgb(7) && !c.Bold))
            << std::hex << fg;
        break;
      case Kind::Text:
        EXPECT_GE(contrast, std::min(Contrast(meantFg, meantBg), small ? 3.0 : 4.5) - 0.005);
        break;
      case Kind::Block:
        blocks.push_back(fg);
        break;
      case Kind::Map:
        EXPECT_FALSE(depth.Colors == 8 && c.Bold);
        map.push_back(Seen(c));
        (s.what == "fog"    ? fog
         : s.what == "soil" ? soil
         : s.what == "rock" ? rock
                            : open) = Seen(c);
        break;
    }
    if (s.what == "crystal") map.push_back(fg);
  }
  // The map keeps its look: fog dark, darker than soil and rock, and not the open tunnel.
  EXPECT_LT(Contrast(fog, 0), Contrast(soil, 0));
  EXPECT_LT(Contrast(fog, 0), Contrast(rock, 0));
  EXPECT_LT(Contrast(fog, 0), 3.0) << std::hex << fog;
  EXPECT_GE(DeltaE(fog, open), 10);
  // The overview's blocks (unseen, rock, soil, open, crystal) tell the kinds apart; the unseen
  // and the open are both near-black to begin with.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (j == 0 && i == 3) continue;
      EXPECT_GE(DeltaE(blocks[i], blocks[j]), 10) << "blocks " << j << " and " << i;
    }
  }
  // No player vanishes into the map, and groups stay apart as far as the palette allows: on
  // eight colours the first five groups.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t m : map)
      EXPECT_GE(DeltaE(groups[g], m), 10) << "group " << g << std::hex << " on " << m;
    for (std::size_t h = 0; h < g; ++h) {
      if (depth.Colors == 8 && (g == 0 || g > 5 || h == 0)) continue;
      EXPECT_GE(DeltaE(groups[g], groups[h]), 10) << "groups " << h << " and " << g;
    }
  }
}

const Depth kDepths[] = {{1 << 24, true}, {256, false}, {16, false}, {8, false}};

TEST(Look, VtWriter) {
  const auto samples = Samples();
  for (const Depth& d : kDepths) {
    SCOPED_TRACE("colours " + std::to_string(d.Colors));
    Frame f(Frame::Edge::Blank);
    f.Reshape(kWidth, static_cast<int>(samples.size()), styleNormal);
    Draw(f, samples);
    Vt vt(kWidth, static_cast<int>(samples.size()));
    vt.Feed(VtUpdate(nullptr, f, d));
    Judge(vt, samples, d);
  }
}

#ifndef _WIN32
TEST(Look, Curses) {
  const auto samples = Samples();
  const struct {
    const char* term;
    Depth depth;
  } terms[] = {{"xterm-direct", {1 << 24, true}},
               {"xterm-256color", {256, false}},
               {"xterm-16color", {16, false}},
               {"xterm", {8, false}}};
  for (const auto& t : terms) {
    SCOPED_TRACE(t.term);
    const int h = static_cast<int>(samples.size());
    support::Pty pty(kWidth, h);
    ASSERT_TRUE(pty.Opened());
    auto [s, err] = OpenTerminal(pty.Options(t.term));
    ASSERT_TRUE(s) << err;
    s->SetDefault(styleNormal);
    s->Clear();
    Draw(*s, samples);
    s->Show();
    std::string bytes;
    ASSERT_TRUE(pty.PutMark() && pty.ReadToMark(bytes));
    s.reset();
    Vt vt(kWidth, h);
    vt.Feed(bytes);
    Judge(vt, samples, t.depth);
  }
}
#endif

}  // namespace
}  // namespace tmavina::term
