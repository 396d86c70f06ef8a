// The VT writer: its bytes checked as text where their form matters, and fed through a
// pseudo-terminal into the emulator where what counts is the screen a terminal would show.
#include "term/vt_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "term/cell.h"
#include "term/colors.h"
#include "term/memory_screen.h"
#include "text/text.h"

#ifndef _WIN32
#include <termios.h>

#include "tests/support/pty.h"
#include "tests/term/vt.h"
#endif

namespace tmavina::term {
namespace {

constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kWhite = "\x1b[0;38;2;255;255;255;48;2;0;0;0m";  // Style{} unknown pen

Frame Sized(int w, int h, Frame::Edge edge = Frame::Edge::Blank) {
  Frame f(edge);
  f.Reshape(w, h, Style{});
  return f;
}

void PutText(Frame& f, int x, int y, std::u32string_view t, Style st = {}) {
  for (char32_t c : t) {
    f.Put(x, y, Printable(c), st);
    x += Columns(Printable(c));
  }
}

TEST(VtWriter, SendsOnlyWhatChangedInRunsAndEachStyleOnce) {
  Frame a = Sized(10, 3);
  PutText(a, 0, 0, U"ahoj");
  std::string whole(kClear);
  whole += "\x1b[38;2;255;255;255;48;2;0;0;0mahoj      \x1b[2;1H          \x1b[3;1H          ";
  EXPECT_EQ(VtUpdate(nullptr, a, {}), whole);

  Frame b = a;
  EXPECT_EQ(VtUpdate(&a, b, {}), "");

  const Style bold = Style{}.WithBold();
  PutText(b, 3, 1, U"xyz");
  PutText(b, 6, 1, U"B", bold);
  PutText(b, 9, 1, U"c");  // a gap on the row: the cursor steps forward
  PutText(b, 0, 2, U"Z", bold);
  std::string want =
      "\x1b[2;4H" + std::string(kWhite) + "xyz\x1b[1mB\x1b[2C\x1b[22mc\x1b[3;1H\x1b[1mZ";
  EXPECT_EQ(VtUpdate(&a, b, {}), want);
}

TEST(VtWriter, WideCharactersAndMarksArePlacedAnew) {
  Frame a = Sized(6, 1), b = Sized(6, 1);
  a.Put(5, 0, U'z', Style{});
  PutText(b, 0, 0,
          U"🐜e\u0301x🪱");  // the ant's lead, then e, the mark, x; the worm cannot fit
  const std::string out = VtUpdate(&a, b, {});
  EXPECT_EQ(out, "\x1b[1;1H" + std::string(kWhite) + "🐜\x1b[1;3He \u0301\x1b[1;5Hx ");

  // Changing only the second half of a wide character sends the whole character again.
  Frame c = b;
  c.Put(1, 0, U'q', Style{});
  EXPECT_EQ(VtUpdate(&b, c, {}), "\x1b[1;1H" + std::string(kWhite) + " q");

  // An in-memory frame keeps a wide character in the last column; the writer sends a blank.
  Frame keep = Sized(3, 1, Frame::Edge::Keep);
  keep.Put(2, 0, U'🐜', Style{});
  EXPECT_EQ(VtUpdate(nullptr, keep, {}),
            std::string(kClear) + "\x1b[38;2;255;255;255;48;2;0;0;0m   ");
}

// The text left when every CSI sequence is taken out.
std::string WithoutSequences(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && (s[i] < 0x40 || s[i] > 0x7e)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

TEST(VtWriter, NeverSendsAControlCharacter) {
  Frame f = Sized(12, 1);
  PutText(f, 0, 0, U"\x1b[31m\x9b\x7f\a\x07\r\n");
  f.Put(10, 0, 0x1b, Style{});  // put without Printable: the writer mends it too
  f.Put(11, 0, 0xD800, Style{});
  const std::string text = WithoutSequences(VtUpdate(nullptr, f, {}));
  EXPECT_EQ(text, "\uFFFD[31m\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(VtWriter, ColoursAsFittedForTheDepth) {
  const struct Case {
    Depth depth;
    Style st;
    std::string_view sgr;  // after the clear, which resets the style
  } cases[] = {
      {{}, Style{Rgb(0xff0000), Palette(0)}, "\x1b[38;2;255;0;0;48;2;0;0;0m"},
      {{}, Style{Palette(8), Rgb(0x123456)}.WithBold(), "\x1b[1;38;2;127;127;127;48;2;18;52;86m"},
      // Bold black as RGB, which no terminal brightens.
      {{}, Style{Palette(0), Rgb(0xff6e5a)}.WithBold(), "\x1b[1;38;2;1;1;1;48;2;255;110;90m"},
      {{256, false}, Style{Palette(0), Rgb(0xff6e5a)}.WithBold(), "\x1b[1;38;5;16;48;5;203m"},
      {{256, false}, Style{Rgb(0xff0000), Palette(0)}, "\x1b[38;5;196;40m"},
      {{256, false}, Style{Palette(8), Palette(12)}, "\x1b[90;104m"},
      {{256, false}, Style{Palette(200), Palette(232)}, "\x1b[38;5;200;48;5;232m"},
      {{16, false}, Style{Rgb(0xff0000), Palette(0)}, "\x1b[91;40m"},
      // Eight colours: bright as bold only where the style is bold.
      {{8, false}, Style{Rgb(0xff0000), Palette(0)}, "\x1b[31;40m"},
      {{8, false}, Style{Rgb(0xff0000), Palette(0)}.WithBold(), "\x1b[1;31;40m"},
      // Black reads too faintly on xterm's dark red: white.
      {{8, false}, Style{Palette(0), Rgb(0xff6e5a)}.WithBold(), "\x1b[1;37;41m"},
      {{2, false}, Style{Rgb(0xff0000), Palette(4)}.WithBold(), "\x1b[1m"},
      {{2, false}, Style{Rgb(0xff0000), Palette(4)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::EscapeControls(c.sgr));
    Frame f = Sized(1, 1);
    f.Put(0, 0, U'x', c.st);
    EXPECT_EQ(VtUpdate(nullptr, f, c.depth), std::string(kClear) + std::string(c.sgr) + "x");
  }
}

// A name with a right-to-left override reaches the terminal with the mark in its place, never
// the override itself, whether or not the caller made it printable first.
TEST(VtWriter, NeverSendsABidiOrZeroWidthCharacter) {
  Frame f = Sized(16, 1);
  PutText(f, 0, 0, U"Ema \u202Enalam\u202C");
  f.Put(12, 0, 0x202E, Style{});
  f.Put(13, 0, 0x200D, Style{});
  f.Put(14, 0, 0xFEFF, Style{});
  const std::string out = VtUpdate(nullptr, f, {});
  EXPECT_EQ(WithoutSequences(out), "Ema \uFFFDnalam\uFFFD \uFFFD\uFFFD\uFFFD ");
  for (std::string_view raw : {"\u202E", "\u202C", "\u200D", "\uFEFF"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << text::EscapeControls(raw);
  }
}

#ifndef _WIN32

// The writer's bytes through a pseudo-terminal, as a program's output reaches its terminal.
class Line {
 public:
  Line() : pty_(80, 24) {
    termios t{};
    if (!pty_.Opened() || tcgetattr(pty_.Slave(), &t) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    cfmakeraw(&t);  // no output processing: the bytes arrive as sent
    tcsetattr(pty_.Slave(), TCSANOW, &t);
  }
  std::string Pass(std::string_view bytes) {
    std::string got;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(pty_.Slave(), bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        ADD_FAILURE() << "write to the terminal";
        return got;
      }
      done += static_cast<std::size_t>(n);
    }
    if (!pty_.PutMark() || !pty_.ReadToMark(got)) ADD_FAILURE() << "the marker did not come back";
    return got;
  }

 private:
  support::Pty pty_;
};

// Random drawing into a frame and an in-memory screen, overlapping wide characters, marks,
// control characters, Syncs and resizes, and (where the terminal's editing is used) blocks of
// rows moved by a few columns or rows: after every update the emulator shows what the in-memory
// screen holds, at every colour depth.
TEST(VtWriter, TerminalShowsWhatWasDrawn) {
  const char32_t chars[] = {U'a', U'b', U' ', U'ř', U'🐜', U'＋', U'🪱', 0x1b, U'#', 0x301};
  const Style styles[] = {
      Style{},
      Style{}.Background(Rgb(0x5a3a1a)),
      Style{Palette(8), Palette(0)},
      Style{Rgb(0xffd700), Palette(0)}.WithBold(),
      Style{Palette(0), Palette(15)},
      Style{Palette(12), Rgb(0x000003)},
  };
  const Depth depths[] = {{}, {256, false}, {16, false}, {8, false}, {2, false}};
  std::mt19937 rng(11);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Line line;
  for (const bool editing : {false, true}) {
    for (const Depth& d : depths) {
      SCOPED_TRACE("colours " + std::to_string(d.Colors) + (editing ? ", editing" : ""));
      VtWriter writer(d, editing ? Codes::Editing(d.Direct) : Codes(d.Direct));
      int w = 12, h = 5;
      Frame f(Frame::Edge::Blank), sent(Frame::Edge::Blank);
      f.Reshape(w, h, Style{});
      MemoryScreen m(w, h);
      Vt vt(w, h);
      vt.Feed(line.Pass(VtEnter));
      Style def;
      bool whole = true;
      for (int frame = 0; frame < 150; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (pick(25) == 0) {
          w = 3 + pick(14), h = 1 + pick(7);
          vt.Resize(w, h);
          m.Resize(w, h);
          f.Reshape(w, h, def);
          f.Clear(def);  // as the interface redraws everything after a resize
          whole = true;
        }
        if (pick(10) == 0) {
          def = styles[pick(6)];
          m.SetDefault(def);
        }
        if (pick(8) == 0) {
          m.Clear();
          f.Clear(def);
        }
        // Where rows move, a few cells change besides, as animals and names over the map.
        for (int i = 0, n = pick(editing ? 6 : 30); i < n; ++i) {
          const int x = pick(w + 2) - 1, y = pick(h + 2) - 1;
          const char32_t ch = chars[pick(10)];
          const Style st = styles[pick(6)];
          m.Put(x, y, ch, st);
          f.Put(x, y, Printable(ch), st);
        }
        if (editing && pick(2) == 0) {
          const int top = pick(h), left = pick(w);
          Shift(m, top, top + pick(h), left, left + pick(w), pick(9) - 4, pick(5) - 2, f);
        }
        if (pick(10) == 0) whole = true;
        const std::string bytes = writer.Update(whole ? nullptr : &sent, f);
        vt.Feed(line.Pass(bytes));
        sent = f;
        whole = false;
        ASSERT_EQ(Differences(vt, m, d), "");
      }
    }
  }
}

// A map of 30 columns with a panel beside it and a status row below, moved a cell (two columns)
// or a row at a time, with a few cells changing besides, as in a round: the terminal moves the
// rows itself, for far fewer bytes, and shows what was drawn.
TEST(VtWriter, MovedRowsAreMovedByTheTerminal) {
  constexpr int kW = 40, kH = 8, kMap = 30;
  const char32_t chars[] = {U'▓', U'░', U' ', U'◆', U'🐜', U'a'};
  const Style styles[] = {
      Style{Rgb(0x462d19), Rgb(0x23160c)},
      Style{Rgb(0xaa6e37), Rgb(0x5f3c1e)},
      Style{Palette(15), Rgb(0x0f0a05)},
      Style{Rgb(0x5ae6ff), Rgb(0x5f3c1e)}.WithBold(),
  };
  std::mt19937 rng(5);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto scatter = [&](MemoryScreen& m, Frame& f, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const char32_t ch = chars[pick(6)];
        const Style st = styles[pick(4)];
        m.Put(x, y, ch, st);
        f.Put(x, y, ch, st);
      }
    }
  };
  const struct Move {
    const char* what;
    int dx, dy;
    std::string_view edits;
  } moves[] = {
      {"right", 2, 0, "\x1b[2P"},
      {"left", -2, 0, "\x1b[2@"},
      {"down", 0, 1, "\x1b[M"},
      {"up", 0, -1, "\x1b[L"},
  };
  Line line;
  for (const Depth& d : {Depth{}, Depth{256, false}, Depth{8, false}}) {
    for (const Move& mv : moves) {
      SCOPED_TRACE(std::string(mv.what) + ", colours " + std::to_string(d.Colors));
      VtWriter writer(d, Codes::Editing(d.Direct));
      MemoryScreen m(kW, kH);
      Frame f = Sized(kW, kH), sent = f;
      Vt vt(kW, kH);
      vt.Feed(line.Pass(VtEnter));
      scatter(m, f, 0, kMap - 1, 0, kH - 2);
      for (int y = 0; y < kH; ++y) {  // the panel and the status row: text on black
        const std::u32string_view t = y == kH - 1 ? U"Krystaly: 3  Mráz" : U"Ema + Jonáš";
        for (int x = 0; x < static_cast<int>(t.size()); ++x) {
          m.Put(y == kH - 1 ? x : kMap + x % 10, y, t[x], Style{});
          f.Put(y == kH - 1 ? x : kMap + x % 10, y, t[x], Style{});
        }
      }
      vt.Feed(line.Pass(writer.Update(nullptr, f)));
      std::size_t edited = 0, plain = 0;
      for (int step = 0; step < 10; ++step) {
        sent = f;
        Shift(m, 0, kH - 2, 0, kMap - 1, mv.dx, mv.dy, f);
        // What comes into view, and an animal that moved.
        if (mv.dx > 0) scatter(m, f, kMap - mv.dx, kMap - 1, 0, kH - 2);
        if (mv.dx < 0) scatter(m, f, 0, -mv.dx - 1, 0, kH - 2);
        if (mv.dy > 0) scatter(m, f, 0, kMap - 1, kH - 1 - mv.dy, kH - 2);
        if (mv.dy < 0) scatter(m, f, 0, kMap - 1, 0, -mv.dy - 1);
        const int ax = pick(kMap - 1), ay = pick(kH - 1);
        scatter(m, f, ax, ax + 1, ay, ay);
        const std::string bytes = writer.Update(&sent, f);
        EXPECT_NE(bytes.find(mv.edits), std::string::npos) << text::EscapeControls(bytes);
        edited += bytes.size();
        plain += VtUpdate(&sent, f, d).size();
        vt.Feed(line.Pass(bytes));
        ASSERT_EQ(Differences(vt, m, d), "");
      }
      EXPECT_LT(edited * 3, plain);
    }
  }
}

#endif

}  // namespace
}  // namespace tmavina::term
