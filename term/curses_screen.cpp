#define NCURSES_WIDECHAR 1
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif

#include "term/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "term/cell.h"
#include "term/colors.h"
#include "term/frame.h"
#include "term/keys.h"
#include "text/text.h"

namespace tmavina::term {
namespace {

volatile std::sig_atomic_t interrupted = 0;  // the signal that came first; 0: none yet
volatile std::sig_atomic_t resized = 0;
extern "C" void OnSignal(int sig) {
  if (sig == SIGWINCH) {
    resized = 1;
  } else if (!interrupted) {
    interrupted = sig;
  }
}

// SIGWINCH is ours too: ncurses notices its own flag only once a wait has run out, so a resize
// during drawing would show up late.
constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
using Actions = std::array<struct sigaction, kSignals.size()>;

// Only one screen exists at a time: curses keeps its current screen in globals.
bool screen_open = false;
std::terminate_handler previous_terminate = nullptr;

// An exception nobody catches does not unwind the stack, so the destructor would not run.
[[noreturn]] void OnTerminate() {
  if (screen_open) endwin();
  if (previous_terminate) previous_terminate();
  std::abort();
}

// Wide characters need a UTF-8 locale; without one ncurses draws them as blanks.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const auto utf8 = [] {
    const char* cs = nl_langinfo(CODESET);
    return std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0;
  };
  if (!utf8()) std::setlocale(LC_ALL, "C.UTF-8");
  // Numbers keep their dot whatever the language: printf and strtod read LC_NUMERIC.
  std::setlocale(LC_NUMERIC, "C");
}

class CursesScreen : public Screen {
 public:
  CursesScreen(SCREEN* sc, std::FILE* out, std::FILE* in, Actions old_actions)
      : sc_(sc), out_(out), in_(in), old_actions_(old_actions) {
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    keypad(stdscr, TRUE);
    leaveok(stdscr, TRUE);  // the cursor is hidden: no need to park it after each update
    set_escdelay(25);
    curs_set(0);
    // Keys come through a pad: reading from stdscr would refresh it, showing a half-drawn frame.
    input_ = newpad(1, 1);
    keypad(input_, TRUE);
    // Terminals that ignore the keypad mode still send the plain cursor sequences.
    const std::array<std::pair<const char*, int>, 8> arrows = {{
        {"\033[A", KEY_UP},
        {"\033[B", KEY_DOWN},
        {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},
        {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},
        {"\033OD", KEY_LEFT},
    }};
    for (const auto& [seq, key] : arrows) {
      if (key_defined(seq) == 0) define_key(seq, key);
    }
    if (has_colors()) {
      start_color();
      colors_ = COLORS;
      direct_ = tigetflag("RGB") == 1 && COLORS >= (1 << 24);
    }
    SetDefault(default_);
    Reshape();
    Clear();
    if (pipe2(wake_.data(), O_NONBLOCK | O_CLOEXEC) != 0) wake_ = {-1, -1};
  }

  ~CursesScreen() override {
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
    delwin(input_);
    endwin();
    delscreen(sc_);
    screen_open = false;
    std::set_terminate(previous_terminate);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], &old_actions_[i], nullptr);
    }
  }

  std::pair<int, int> Size() const override { return {getmaxx(stdscr), getmaxy(stdscr)}; }

  // Frames are composed in a buffer of our own and only the cells that differ from the last
  // frame reach ncurses: handing it every cell of every frame costs more than the comparison.
  void Put(int x, int y, char32_t ch, Style st) override {
    const auto [w, h] = Size();
    if (x < 0 || y < 0 || x >= w || y >= h || w != width_ || h != height_) return;
    // Measuring a character costs more than the rest of Put, and a frame puts the same few
    // characters thousands of times: what each came to is remembered.
    Shown& known = shown_[ch % shown_.size()];
    if (known.In != ch) known = {ch, Stand(ch)};
    back_.Put(x, y, known.Out,
              st);  // a wide one that does not fit becomes a blank: ncurses would wrap it
  }

  // What ch is shown as: itself, or U+FFFD for a control character, or a stand-in of the same
  // width where the C library measures it differently (ncurses would then place the following
  // cells elsewhere than the caller).
  static char32_t Stand(char32_t ch) {
    ch = Printable(ch);
    const int cols = Columns(ch);
    const int libc = wcwidth(static_cast<wchar_t>(ch));
    if (text::Width(ch) == 0 ? libc != 0 : libc != cols) ch = cols == 2 ? U'\uFF1F' : U'\uFFFD';
    return ch;
  }

  void SetDefault(Style st) override {
    if (st == default_ && default_set_) return;  // every frame sets it again
    default_ = st;
    default_set_ = true;
    // Bold stays out of the background, also where fitting would add it: ncurses adds the
    // background's attributes to every character written.
    cchar_t cc;
    const wchar_t blank[] = {L' ', 0};
    Render(cc, blank, st.WithBold(false), false);
    wbkgrndset(stdscr, &cc);
  }

  void Clear() override { back_.Clear(default_); }

  void Show() override {
    back_.Changes(&front_, [this](int x, int y, const Glyph& g) {
      Emit(x, y, g.Ch, g.St(), g.H == Half::Lead ? 2 : 1);
    });
    front_ = back_;
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Sync() override { clearok(curscr, TRUE); }

  Event Poll(std::chrono::milliseconds timeout) override {
    if (interrupted) return Interrupted();
    if (resized) return Resized();
    if (Woken()) return Event{};
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 1 << 30);
    // Keys ncurses has already read ahead wait in its own buffer, where poll cannot see them.
    wtimeout(input_, 0);
    wint_t ch = 0;
    int r = wget_wch(input_, &ch);
    if (r == ERR && !interrupted && !resized && ms > 0) {
      // The terminal and the wake pipe together: whichever speaks first ends the wait.
      std::array<pollfd, 2> fds = {pollfd{fileno(in_), POLLIN, 0}, pollfd{wake_[0], POLLIN, 0}};
      poll(fds.data(), fds.size(), static_cast<int>(ms));
      if (interrupted) return Interrupted();
      if (resized) return Resized();
      if (Woken()) return Event{};
      if (fds[0].revents == 0) return Event{};  // the time-out, or a signal of no interest
      r = wget_wch(input_, &ch);
    }
    // A signal ends the wait with ERR.
    if (interrupted) return Interrupted();
    if (r == ERR && resized) return Resized();
    if (r == ERR) return HungUp() ? Event{Event::Kind::Interrupt} : Event{};
    if (r == KEY_CODE_YES) return FunctionKey(static_cast<int>(ch));
    return Typed(static_cast<char32_t>(ch));
  }

  void Wake() override {
    woken_.store(true);
    const char b = 1;
    // A full pipe already holds a wake; nothing else can go wrong that matters here.
    [[maybe_unused]] auto n = write(wake_[1], &b, 1);
  }

 private:
  // Whether Wake was called since the last look; empties the pipe.
  bool Woken() {
    if (!woken_.exchange(false)) return false;
    char buf[64];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
    return true;
  }

  // A terminal that went away without a SIGHUP (one that is not our controlling terminal) makes
  // every read fail at once; Poll would then never wait again.
  bool HungUp() const {
    pollfd p{fileno(in_), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // resize_term, not resizeterm: that one would also queue a KEY_RESIZE, a second event.
  Event Resized() {
    resized = 0;
    winsize ws{};
    if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resize_term(ws.ws_row, ws.ws_col);
      Reshape();
    }
    // The terminal may have reflowed what it showed, so the next frame goes out whole.
    clearok(curscr, TRUE);
    return Event{Event::Kind::Resize};
  }

  Event FunctionKey(int k) {
    switch (k) {
      case KEY_RESIZE:  // ncurses has resized its windows already
        Reshape();
        clearok(curscr, TRUE);
        return Event{Event::Kind::Resize};
      case KEY_ENTER:
        return KeyEvent(Key::Enter);
      case KEY_BACKSPACE:
        return KeyEvent(Key::Backspace);
      case KEY_UP:
        return KeyEvent(Key::Up);
      case KEY_DOWN:
        return KeyEvent(Key::Down);
      case KEY_LEFT:
        return KeyEvent(Key::Left);
      case KEY_RIGHT:
        return KeyEvent(Key::Right);
      default:
        return KeyEvent(Key::Other);
    }
  }

  static Event KeyEvent(Key k) { return Event{Event::Kind::Key, k}; }
  static Event Interrupted() {
    return Event{.K = Event::Kind::Interrupt, .Signal = static_cast<int>(interrupted)};
  }

  // One cell of the frame to ncurses.
  void Emit(int x, int y, char32_t ch, const Style& st, int cols) {
    // ncurses does not keep wide characters whole when one half is written over: it would send
    // the old one and the new one side by side, and the rest of the row would slide along.
    Unpair(x, y);
    if (cols == 2) Unpair(x + 1, y);
    Draw(x, y, ch, st);
    Shadow(x, y) = {st, cols == 2 ? Half::Lead : Half::None};
    if (cols == 2) Shadow(x + 1, y) = {st, Half::Rest};
  }

  struct Cell {
    Style St;
    Half H = Half::None;
  };

  Cell& Shadow(int x, int y) { return shadow_[static_cast<std::size_t>(y * width_ + x)]; }

  // The shadow and the frames follow a new size; cells that stay keep what they had.
  void Reshape() {
    const auto [w, h] = Size();
    std::vector<Cell> next(static_cast<std::size_t>(w * h), Cell{default_, Half::None});
    for (int y = 0; y < std::min(h, height_); ++y) {
      for (int x = 0; x < std::min(w, width_); ++x) {
        next[static_cast<std::size_t>(y * w + x)] = Shadow(x, y);
      }
      // A wide character cut in two by the new right edge is gone.
      if (w < width_ && w > 0 && Shadow(w - 1, y).H == Half::Lead) {
        next[static_cast<std::size_t>(y * w + w - 1)].H = Half::None;
      }
    }
    shadow_ = std::move(next);
    back_.Reshape(w, h, default_);
    width_ = w;
    height_ = h;
    // Nothing ncurses holds is known to match: the next frame goes out whole.
    front_.Reshape(w, h, default_);
    front_.Forget();
  }

  // Blanks the other half of a wide character that the cell is part of, keeping its style.
  void Unpair(int x, int y) {
    const Half half = Shadow(x, y).H;
    const int other = half == Half::Lead ? x + 1 : half == Half::Rest ? x - 1 : -1;
    if (other < 0 || other >= width_) return;
    Draw(other, y, U' ', Shadow(other, y).St);
    Shadow(other, y).H = Half::None;
    Shadow(x, y).H = Half::None;
  }

  void Draw(int x, int y, char32_t ch, const Style& st) {
    std::array<wchar_t, 3> s = {static_cast<wchar_t>(ch), 0, 0};
    if (text::Width(ch) == 0) s = {L' ', static_cast<wchar_t>(ch), 0};  // a mark on a blank
    cchar_t cc;
    Render(cc, s.data(), st);
    // In the bottom-right cell the character is stored, but the cursor cannot move on without
    // scrolling, so ncurses reports an error that does not matter.
    mvwadd_wch(stdscr, y, x, &cc);
  }

  void Render(cchar_t& cc, const wchar_t* s, const Style& st, bool bold = true) {
    const Ink ink = Fitted(st);
    int pair = Pair(ink);
    setcchar(&cc, s, bold && ink.Bold ? A_BOLD : A_NORMAL, 0, &pair);
  }

  // Fitting weighs colours perceptually, too slow to repeat for every cell of a full repaint;
  // a screen uses a few dozen styles.
  Ink Fitted(const Style& st) {
    const auto key = std::make_tuple(st.Fg.RGB, st.Fg.V, st.Bg.RGB, st.Bg.V, st.Bold);
    if (auto it = inks_.find(key); it != inks_.end()) return it->second;
    const Ink ink = Fit(st, colors_, direct_);
    if (inks_.size() < 4096) inks_.emplace(key, ink);
    return ink;
  }

  // Pairs are made as styles first appear; when the terminal has no more, pair 0 (the
  // terminal's own colours) is better than failing.
  int Pair(const Ink& ink) {
    if (ink.Fg < 0) return 0;
    const auto key = std::make_pair(ink.Fg, ink.Bg);
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    const int n = static_cast<int>(pairs_.size()) + 1;
    if (n >= COLOR_PAIRS || init_extended_pair(n, ink.Fg, ink.Bg) == ERR) return 0;
    pairs_.emplace(key, n);
    return n;
  }

  SCREEN* sc_;
  std::FILE* out_;
  std::FILE* in_;
  Actions old_actions_;
  WINDOW* input_ = nullptr;
  int colors_ = 0;
  bool direct_ = false;
  Style default_;
  std::map<std::pair<int, int>, int> pairs_;
  std::map<std::tuple<bool, std::uint32_t, bool, std::uint32_t, bool>, Ink> inks_;
  // Which cells hold halves of wide characters in ncurses' window, and their styles.
  std::vector<Cell> shadow_;
  bool default_set_ = false;
  Frame back_{Frame::Edge::Blank};   // the frame being composed
  Frame front_{Frame::Edge::Blank};  // the frame last handed to ncurses
  int width_ = 0;
  int height_ = 0;
  struct Shown {  // a blank stands for itself: true of every entry at first
    char32_t In = U' ';
    char32_t Out = U' ';
  };
  std::array<Shown, 256> shown_{};      // by code point modulo the size
  std::array<int, 2> wake_ = {-1, -1};  // the wake pipe: read end, write end
  std::atomic<bool> woken_{false};
};

std::string Failure(const std::string& why) {
  return "Terminál nejde použít: " + why;
}

// Checked before newterm, which leaks its half-made screen on an unknown type and accepts
// terminals such as "dumb" that cannot move the cursor. Empty when the type will do.
std::string Unusable(const char* type, int fd) {
  const std::string name = "„" + text::EscapeControls(type) + "“";
  int err = 0;
  TERMINAL* before = cur_term;
  if (setupterm(type, fd, &err) != OK) return Failure("neznámý typ terminálu " + name + ".");
  const char* cup = tigetstr("cup");
  const bool moves = cup && cup != reinterpret_cast<const char*>(-1);
  TERMINAL* probe = cur_term;
  set_curterm(before);
  del_curterm(probe);
  return moves ? "" : Failure("terminál " + name + " neumí přesouvat kurzor.");
}

// What a terminal of 24-bit colour is taken as where the system has no description of it (an
// older or smaller terminfo): the same terminal in 256 colours, or xterm's.
std::vector<std::string> standIns(const std::string& type) {
  constexpr std::string_view direct = "-direct";
  if (!type.ends_with(direct)) return {};
  std::vector<std::string> out = {type.substr(0, type.size() - direct.size()) + "-256color"};
  if (out.front() != "xterm-256color") out.push_back("xterm-256color");
  return out;
}

}  // namespace

std::pair<std::unique_ptr<Screen>, std::string> OpenTerminal(TerminalOptions o) {
  if (screen_open) return {nullptr, Failure("už je otevřený.")};
  std::FILE* out = o.Out ? o.Out : stdout;
  std::FILE* in = o.In ? o.In : stdin;
  if (!isatty(fileno(out))) return {nullptr, Failure("výstup nejde na terminál.")};
  if (!isatty(fileno(in))) return {nullptr, Failure("vstup nepřichází z terminálu.")};
  const char* asked = o.Term ? o.Term : std::getenv("TERM");
  if (!asked || !*asked) return {nullptr, Failure("proměnná TERM není nastavená.")};
  std::string type = asked;
  if (std::string why = Unusable(type.c_str(), fileno(out)); !why.empty()) {
    bool found = false;
    for (const std::string& other : standIns(type)) {
      if (Unusable(other.c_str(), fileno(out)).empty()) {
        type = other;
        found = true;
        break;
      }
    }
    if (!found) return {nullptr, why};
  }

  UseUtf8Locale();
  // Before newterm, which would otherwise put in handlers of its own for most of them.
  interrupted = 0;
  resized = 0;
  Actions old{};
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read must come back
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &old[i]);

  SCREEN* sc = newterm(type.c_str(), out, in);
  if (!sc) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old[i], nullptr);
    return {nullptr, Failure("ncurses nevytvořilo obrazovku.")};
  }
  screen_open = true;
  previous_terminate = std::set_terminate(OnTerminate);
  return {std::make_unique<CursesScreen>(sc, out, in, old), ""};
}

}  // namespace tmavina::term
