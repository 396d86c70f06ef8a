// The ncurses backend driven through a pseudo-terminal: the test reads what would reach the
// terminal from the master side and types keys into it.
#include "term/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "term/colors.h"
#include "term/memory_screen.h"
#include "tests/support/pty.h"
#include "tests/term/vt.h"
#include "text/text.h"

namespace tmavina::term {
namespace {

class Pty : public support::Pty {
 public:
  Pty(int width, int height) : support::Pty(width, height) {
    if (!Opened()) ADD_FAILURE() << "openpty";
  }

  // Everything written to the terminal since the last call.
  std::string Written() {
    std::string got;
    if (!PutMark()) {
      ADD_FAILURE() << "write to the terminal";
    } else if (!ReadToMark(got)) {
      ADD_FAILURE() << "the marker did not come back";
    }
    return got;
  }

  void Type(std::string_view keys) {
    ASSERT_EQ(write(Master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

std::unique_ptr<Screen> Open(Pty& pty, const char* term) {
  auto [s, err] = OpenTerminal(pty.Options(term));
  EXPECT_TRUE(s) << err;
  return std::move(s);
}

void PutText(Screen& s, int x, int y, std::u32string_view t, Style st = {}) {
  for (char32_t c : t) {
    s.Put(x, y, c, st);
    x += text::Width(c) == 2 ? 2 : 1;
  }
}

bool Has(std::string_view s, std::string_view part) {
  return s.find(part) != s.npos;
}

TEST(CursesScreen, SendsNoControlCharactersAndOnlyWhatChanged) {
  Pty pty(20, 4);
  auto s = Open(pty, "xterm-256color");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Size(), std::make_pair(20, 4));
  // The characters of an escape sequence, a C1 CSI and DEL, among Czech and wide ones.
  PutText(*s, 0, 0, U"\x1b[31m\x9b\x7f|ř🐜Z＋🪱!");
  s->Put(19, 3, U'ž', Style{});  // the very last cell
  // A combining mark on a blank of its own; a character newer than the C library knows as a
  // stand-in of the same width, so that the next one is not drawn over it.
  PutText(*s, 0, 1, U"e\u0301k\U0001FAE8Y");
  const std::string newer = wcwidth(0x1FAE8) == 2 ? "\U0001FAE8\x1b[2;6HY" : "\uFF1F\x1b[2;6HY";
  s->Show();
  const std::string first = pty.Written();
  // After a wide character or a mark the cursor is placed anew: the terminal's width table
  // may not be ours.
  EXPECT_TRUE(Has(first, "e \u0301\x1b[2;3Hk")) << first;
  EXPECT_TRUE(Has(first, newer)) << first;
  EXPECT_TRUE(Has(first, "\uFFFD[31m\uFFFD\uFFFD|ř🐜\x1b[1;12HZ＋\x1b[1;15H🪱\x1b[1;17H!"))
      << first;  // wide ones take two
  EXPECT_FALSE(Has(first, "\x1b[31m"));
  EXPECT_FALSE(Has(first, "\xc2\x9b"));
  EXPECT_FALSE(Has(first, "\x7f"));
  EXPECT_TRUE(Has(first, "ž"));

  s->Show();
  EXPECT_EQ(pty.Written(), "");

  s->Put(2, 2, U'Q', Style{});
  s->Show();
  const std::string one = pty.Written();
  EXPECT_TRUE(Has(one, "Q"));
  EXPECT_FALSE(Has(one, "ř"));

  s->Sync();
  s->Show();
  const std::string all = pty.Written();
  EXPECT_TRUE(Has(all, "ř🐜\x1b[1;12HZ")) << all;
  EXPECT_TRUE(Has(all, "Q"));
}

// Random drawing, with wide characters overlapping each other and blocks of rows moved by a few
// columns or rows, into both screens, on each terminal type the game is played on: after every
// Show the terminal must show what the in-memory screen holds.
TEST(CursesScreen, TerminalShowsWhatWasDrawn) {
  constexpr int kW = 40, kH = 6;
  const char32_t chars[] = {U'a', U'b', U' ', U'ř', U'🐜', U'＋', U'🪱', 0x1b, U'#', U'▓'};
  const Style styles[] = {
      Style{},
      Style{}.Background(Rgb(0x5a3a1a)),
      Style{Palette(8), Palette(0)},
      Style{Rgb(0xffd700), Palette(0)}.WithBold(),
      Style{Palette(0), Palette(15)},
  };
  const struct {
    const char* term;
    Depth depth;
  } terms[] = {{"xterm-direct", {1 << 24, true}},
               {"xterm-256color", {256, false}},
               {"xterm-16color", {16, false}},
               {"xterm", {8, false}},
               {"linux", {8, false}}};
  for (const auto& t : terms) {
    SCOPED_TRACE(t.term);
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Pty pty(kW, kH);
    auto s = Open(pty, t.term);
    ASSERT_TRUE(s);
    MemoryScreen m(kW, kH);
    Vt vt(kW, kH);
    Screen* both[] = {s.get(), &m};
    int edited = 0;
    // Filled like a map, so that moving rows along pays.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const char32_t ch = chars[pick(10)];
        const Style st = styles[pick(5)];
        for (Screen* sc : both) sc->Put(x, y, ch, st);
      }
    }
    for (int frame = 0; frame < 150; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      if (pick(10) == 0) {
        const Style st = styles[pick(5)];
        for (Screen* x : both) x->SetDefault(st);
      }
      if (pick(30) == 0) {
        for (Screen* x : both) x->Clear();
      }
      for (int i = 0, n = pick(6); i < n; ++i) {
        const int x = pick(kW + 2) - 1, y = pick(kH + 2) - 1;
        const char32_t ch = chars[pick(10)];
        const Style st = styles[pick(5)];
        for (Screen* sc : both) sc->Put(x, y, ch, st);
      }
      if (pick(2) == 0) {
        // Mostly a wide band, as the map; sometimes any block.
        const int top = pick(kH), left = pick(2) ? pick(kW / 4) : pick(kW);
        const int right = left + (pick(2) ? kW / 2 + pick(kW / 2) : pick(kW));
        Shift(m, top, top + pick(kH), left, right, pick(9) - 4, pick(5) - 2, *s);
      }
      if (pick(10) == 0) s->Sync();
      s->Show();
      const std::string bytes = pty.Written();
      edited += Edits(bytes);
      vt.Feed(bytes);
      ASSERT_EQ(Differences(vt, m, t.depth), "");
    }
    EXPECT_GT(edited, 20) << "the terminal's own editing, as its description has it";
  }
}

TEST(CursesScreen, ColoursReachTheTerminal) {
  const struct Case {
    const char* term;
    Style st;
    std::vector<std::string_view> has, hasnt;
  } cases[] = {
      // Both colours in one sequence.
      {"xterm-256color", Style{Rgb(0xff0000), Palette(0)}, {"\x1b[38;5;196;40m"}, {}},
      // Direct colour takes small numbers as palette colours: white must go out as RGB. A
      // colour with sub-parameters goes alone, as xterm misreads it among others.
      {"xterm-direct",
       Style{},
       {"\x1b[40m\x1b[38:2::255:255:255m"},
       {"\x1b[97m", "38:2::0:0:15", ";38:", "255;"}},
      // Black text as 1,1,1: 0 would go as SGR 30, which bold shows grey.
      {"xterm-direct",
       Style{Palette(0), Palette(8)}.WithBold(),
       {"\x1b[1m\x1b[38:2::1:1:1m\x1b[48:2::127:127:127m"},
       {"[30m", "[30;", ";30;", ";30m"}},
      // A system without the description of a 24-bit terminal: 256 colours instead.
      {"tmavina-proba-direct", Style{Rgb(0xff0000), Palette(0)}, {"\x1b[38;5;196;40m"}, {}},
      {"tmux-direct",
       Style{Rgb(0x123456), Palette(15)},
       {"\x1b[38:2::18:52:86m\x1b[48:2::255:255:255m"},
       {}},
      // Eight colours: white is light grey, bright only where the style is bold.
      {"linux", Style{}, {"\x1b[37;40m"}, {"\x1b[1;37"}},
      {"linux", Style{}.WithBold(), {"\x1b[1;37;40m"}, {}},
      // No colours at all, and SGR 22 may be unknown: bold ends with a reset.
      {"vt100", Style{}.WithBold(), {"\x1b[1mx\x1b[0m "}, {"37", "40m", "22"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    Pty pty(10, 2);
    auto s = Open(pty, c.term);
    ASSERT_TRUE(s);
    s->Put(0, 0, U'x', c.st);
    s->Show();
    const std::string out = pty.Written();
    EXPECT_TRUE(Has(out, "x"));
    for (auto h : c.has)
      EXPECT_TRUE(Has(out, h)) << text::EscapeControls(h) << " in " << text::EscapeControls(out);
    for (auto h : c.hasnt) EXPECT_FALSE(Has(out, h)) << text::EscapeControls(h);
  }
}

TEST(CursesScreen, Keys) {
  Pty pty(20, 4);
  auto s = Open(pty, "xterm-256color");
  ASSERT_TRUE(s);
  const struct Case {
    std::string_view typed;
    Key key;
    char32_t ch = 0;
  } cases[] = {
      {"\r", Key::Enter},       {"\n", Key::Enter},     {"\x7f", Key::Backspace},
      {"\x08", Key::Backspace}, {"\x03", Key::CtrlC},   {"\x1b", Key::Esc},
      {"\x1b[A", Key::Up},      {"\x1bOB", Key::Down},  {"\x1b[D", Key::Left},
      {"\x1bOC", Key::Right},   {"\x1bOP", Key::Other},  // F1
      {"\x01", Key::Other},     {"a", Key::Rune, U'a'}, {"ř", Key::Rune, U'ř'},
      {"🐜", Key::Rune, U'🐜'},
  };
  // Each is typed only after the one before came out, so a lone Esc stays alone: after 25 ms
  // with nothing following it is a key of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(text::EscapeControls(c.typed));
    pty.Type(c.typed);
    const Event e = s->Poll(std::chrono::seconds(10));
    EXPECT_EQ(e.K, Event::Kind::Key);
    EXPECT_EQ(e.Code, c.key);
    EXPECT_EQ(e.Ch, c.ch);
  }
  EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);
}

TEST(CursesScreen, WakeEndsAWaitFromAnotherThreadAndLeavesKeysAlone) {
  Pty pty(20, 4);
  auto s = Open(pty, "xterm-256color");
  ASSERT_TRUE(s);
  // A wait of an hour ends with the wake: otherwise this test runs into its time-out.
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->Wake();
  });
  EXPECT_EQ(s->Poll(std::chrono::hours(1)).K, Event::Kind::None);
  waker.join();
  // Wakes that came before the wait end it at once, together.
  s->Wake();
  s->Wake();
  EXPECT_EQ(s->Poll(std::chrono::hours(1)).K, Event::Kind::None);
  pty.Type("a");
  const Event e = s->Poll(std::chrono::seconds(10));
  EXPECT_EQ(e.K, Event::Kind::Key);
  EXPECT_EQ(e.Ch, U'a');
  EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);
}

TEST(CursesScreen, ResizeIsReportedAndRepaintsEverything) {
  Pty pty(20, 4);
  auto s = Open(pty, "xterm-256color");
  ASSERT_TRUE(s);
  PutText(*s, 0, 0, U"ahoj");
  s->Show();
  pty.Written();
  winsize ws{};
  ws.ws_col = 30;
  ws.ws_row = 6;
  ASSERT_EQ(ioctl(pty.Slave(), TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);  // the pseudo-terminal is not ours to control, so the kernel sends none
  // Noticed at once, not when the wait runs out: otherwise this test runs into its time-out.
  EXPECT_EQ(s->Poll(std::chrono::hours(1)).K, Event::Kind::Resize);
  EXPECT_EQ(s->Size(), std::make_pair(30, 6));
  s->Put(29, 5, U'z', Style{});
  s->Show();
  const std::string out = pty.Written();
  EXPECT_TRUE(Has(out, "ahoj")) << text::EscapeControls(out);
  EXPECT_TRUE(Has(out, "z"));
}

TEST(CursesScreen, RefusesWhatItCannotUse) {
  Pty pty(20, 4);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);

  for (const char* type : {"unknown-terminal-xyz", "dumb"}) {  // dumb cannot move the cursor
    auto [bad, err] = OpenTerminal(pty.Options(type));
    EXPECT_FALSE(bad);
    EXPECT_TRUE(Has(err, "Terminál nejde použít")) << err;
    EXPECT_TRUE(Has(err, type)) << err;
  }

  std::FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  auto [to_file, file_err] = OpenTerminal(TerminalOptions{file, nullptr, "xterm-256color"});
  EXPECT_FALSE(to_file);
  EXPECT_TRUE(Has(file_err, "Terminál nejde použít")) << file_err;
  std::fclose(file);

  // Nothing reached the terminal and its modes are as they were.
  EXPECT_EQ(pty.Written(), "");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  auto good = Open(pty, "xterm-256color");
  ASSERT_TRUE(good);
  Pty other(20, 4);
  auto [second, second_err] = OpenTerminal(other.Options("xterm-256color"));
  EXPECT_FALSE(second);
  EXPECT_TRUE(Has(second_err, "Terminál nejde použít")) << second_err;
}

struct sigaction Action(int sig) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  return sa;
}

TEST(CursesScreen, SignalsInterruptAndTheirHandlersComeBack) {
  signal(SIGHUP, SIG_IGN);
  {
    Pty pty(20, 4);
    auto s = Open(pty, "xterm-256color");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);

    // A signal while Poll waits ends the wait; without that this test runs into its time-out.
    const pthread_t waiting = pthread_self();
    std::thread sender([waiting] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pthread_kill(waiting, SIGTERM);
    });
    const Event got = s->Poll(std::chrono::hours(1));
    EXPECT_EQ(got.K, Event::Kind::Interrupt);
    EXPECT_EQ(got.Signal, SIGTERM);
    sender.join();
    raise(SIGINT);
    const Event again = s->Poll(std::chrono::milliseconds(0));
    EXPECT_EQ(again.K, Event::Kind::Interrupt);  // it stays
    EXPECT_EQ(again.Signal, SIGTERM) << "the first signal is the one told";
  }
  EXPECT_EQ(Action(SIGTERM).sa_handler, SIG_DFL);
  EXPECT_EQ(Action(SIGINT).sa_handler, SIG_DFL);
  EXPECT_EQ(Action(SIGHUP).sa_handler, SIG_IGN);
  EXPECT_EQ(Action(SIGWINCH).sa_handler, SIG_DFL);
  signal(SIGHUP, SIG_DFL);

  // A new screen starts without the old interruption, and tells each signal by its number.
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    Pty pty(20, 4);
    auto s = Open(pty, "xterm-256color");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None) << sig;
    raise(sig);
    const Event got = s->Poll(std::chrono::milliseconds(0));
    EXPECT_EQ(got.K, Event::Kind::Interrupt) << sig;
    EXPECT_EQ(got.Signal, sig);
  }
}

TEST(CursesScreen, HangUpInterrupts) {
  Pty pty(20, 4);
  auto s = Open(pty, "xterm-256color");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);
  pty.HangUp();
  const Event got = s->Poll(std::chrono::seconds(10));
  EXPECT_EQ(got.K, Event::Kind::Interrupt);
  EXPECT_EQ(got.Signal, 0) << "no signal came";
  s->Put(0, 0, U'x', Style{});
  s->Show();  // drawing on a terminal that is gone does no harm
}

// What endwin sends on the way out, and the terminal's modes back as they were.
void ExpectGivenBack(Pty& pty, const termios& before) {
  const std::string out = pty.Written();
  EXPECT_TRUE(Has(out, "\x1b[?25h")) << text::EscapeControls(out);    // cursor shown
  EXPECT_TRUE(Has(out, "\x1b[?1049l")) << text::EscapeControls(out);  // normal screen
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(CursesScreen, ExceptionGivesTheTerminalBack) {
  Pty pty(20, 4);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  try {
    auto s = Open(pty, "xterm-256color");
    ASSERT_TRUE(s);
    s->Put(0, 0, U'x', Style{});
    s->Show();
    throw std::runtime_error("chyba");
  } catch (const std::runtime_error&) {
  }
  ExpectGivenBack(pty, before);
}

[[noreturn]] void OpenAndTerminate(Pty& pty) {
  auto s = OpenTerminal(pty.Options("xterm-256color")).first;
  s->Show();
  std::terminate();  // what an exception nobody catches comes to
}

TEST(CursesScreenDeathTest, TerminateGivesTheTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the pseudo-terminal
  Pty pty(20, 4);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  EXPECT_DEATH(OpenAndTerminate(pty), "");
  ExpectGivenBack(pty, before);
}

}  // namespace
}  // namespace tmavina::term
