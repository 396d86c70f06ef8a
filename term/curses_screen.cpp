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
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/cell.h"
#include "term/colors.h"
#include "term/frame.h"
#include "term/keys.h"
#include "term/vt_writer.h"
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

// The frames are written past ncurses, which so believes the terminal's style is the plain one
// and would not reset it on the way out: where the terminal keeps no screen of its own for the
// program (the Linux console), the shell would go on in the game's colours. Set while a screen
// is open.
int reset_fd = -1;
std::string reset_bytes;

// Sends all of bytes, also when a signal breaks into a write; false when the terminal is gone.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// An exception nobody catches does not unwind the stack, so the destructor would not run.
[[noreturn]] void OnTerminate() {
  if (screen_open) {
    SendAll(reset_fd, reset_bytes);
    endwin();
  }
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

// A capability's string without its padding: the delays would reach a terminal emulator as text.
std::string Unpadded(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = end;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

// A string capability of the current terminal; empty where it has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<const char*>(-1)) return "";
  return Unpadded(s);
}

template <typename... Args>
std::string Parametrised(const std::string& cap, Args... args) {
  const char* s = tiparm(cap.c_str(), args...);
  return s ? Unpadded(s) : "";
}

// One SGR sequence, whose parameters can go out together with others'.
bool Sgr(std::string_view s) {
  if (s.size() < 3 || !s.starts_with("\x1b[") || !s.ends_with('m')) return false;
  return s.substr(2, s.size() - 3).find_first_not_of("0123456789;:") == s.npos;
}

// A capability with a count, "CSI n <final>" on every terminal the game knows: then made without
// the terminfo interpreter on every use.
Codes::Count Counted(const char* name, char final) {
  const std::string cap = Capability(name);
  if (cap.empty()) return {};
  const auto vt = [final](int n) { return "\x1b[" + std::to_string(n) + final; };
  if (Parametrised(cap, 3) == vt(3) && Parametrised(cap, 12) == vt(12)) {
    return [vt](std::string& out, int n) { out += vt(n); };
  }
  return [cap](std::string& out, int n) { out += Parametrised(cap, n); };
}

// How this terminal does what the writer needs, from its terminfo description.
Codes TerminalCodes(int colors) {
  Codes c;
  c.Clear = Capability("clear");
  c.Reset = Capability("sgr0");
  c.Bold = Capability("bold");
  const std::string setaf = Capability("setaf"), setab = Capability("setab");
  c.Colour = [setaf, setab](int v, bool fg) { return Parametrised(fg ? setaf : setab, v); };
  const std::string cup = Capability("cup");
  if (Parametrised(cup, 4, 7) != "\x1b[5;8H" || Parametrised(cup, 11, 0) != "\x1b[12;1H") {
    c.Move = [cup](std::string& out, int row, int column) {
      out += Parametrised(cup, row, column);
    };
  }
  c.Right = Counted("cuf", 'C');
  c.InsertChars = Counted("ich", '@');
  c.DeleteChars = Counted("dch", 'P');
  c.InsertLines = Counted("il", 'L');
  c.DeleteLines = Counted("dl", 'M');
  // The reset may select the ordinary character set too ("\e(B", "\017"): that goes out with the
  // clear of each whole frame, and nothing here selects another.
  const bool reset =
      c.Reset.find("\x1b[m") != c.Reset.npos || c.Reset.find("\x1b[0m") != c.Reset.npos;
  c.Combine = reset && (c.Bold.empty() || Sgr(c.Bold));
  if (colors >= 8) {
    for (const int v : {1, colors - 1}) {
      c.Combine = c.Combine && Sgr(c.Colour(v, true)) && Sgr(c.Colour(v, false));
    }
  }
  return c;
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
    // Keys come through a pad: reading from stdscr would refresh it, and ncurses would draw.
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
    // ncurses keeps the keys and the terminal's modes; the frames are ours: it sends each
    // colour as a sequence of its own, resets all attributes to end bold, and moves no row
    // along when the map under the player moves.
    int colors = 0;
    bool direct = false;
    if (has_colors() && !Capability("setaf").empty() && !Capability("setab").empty()) {
      start_color();
      colors = COLORS;
      direct = tigetflag("RGB") == 1 && COLORS >= (1 << 24);
    }
    writer_.emplace(Depth{colors, direct}, TerminalCodes(colors));
    reset_bytes = Capability("sgr0");
    reset_fd = fileno(out_);
    Reshape();
    Clear();
    if (pipe2(wake_.data(), O_NONBLOCK | O_CLOEXEC) != 0) wake_ = {-1, -1};
  }

  ~CursesScreen() override {
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
    SendAll(reset_fd, reset_bytes);
    delwin(input_);
    endwin();
    delscreen(sc_);
    screen_open = false;
    reset_fd = -1;
    std::set_terminate(previous_terminate);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], &old_actions_[i], nullptr);
    }
  }

  std::pair<int, int> Size() const override { return {getmaxx(stdscr), getmaxy(stdscr)}; }

  void Put(int x, int y, char32_t ch, Style st) override {
    // Measuring a character costs more than the rest of Put, and a frame puts the same few
    // characters thousands of times: what each came to is remembered.
    Shown& known = shown_[ch % shown_.size()];
    if (known.In != ch) known = {ch, Stand(ch)};
    back_.Put(x, y, known.Out, st);  // a wide one that does not fit becomes a blank
  }

  // What ch is shown as: itself, or U+FFFD for a control character, or a stand-in of the same
  // width where the C library measures it differently: a terminal that knows the character no
  // better would place the following cells elsewhere than the frame has them.
  static char32_t Stand(char32_t ch) {
    ch = Printable(ch);
    const int cols = Columns(ch);
    const int libc = wcwidth(static_cast<wchar_t>(ch));
    if (text::Width(ch) == 0 ? libc != 0 : libc != cols) ch = cols == 2 ? U'\uFF1F' : U'\uFFFD';
    return ch;
  }

  void SetDefault(Style st) override { default_ = st; }

  void Clear() override { back_.Clear(default_); }

  void Show() override {
    const std::string bytes = writer_->Update(whole_ ? nullptr : &front_, back_);
    std::fflush(out_);
    SendAll(fileno(out_), bytes);  // a terminal that went away shows up as an event
    front_ = back_;
    whole_ = false;
  }

  void Sync() override { whole_ = true; }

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
    }
    Reshape();
    return Event{Event::Kind::Resize};
  }

  Event FunctionKey(int k) {
    switch (k) {
      case KEY_RESIZE:  // ncurses has resized its windows already
        Reshape();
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

  // The frames follow the new size, and the next one goes out whole: the terminal may have
  // reflowed what it showed.
  void Reshape() {
    const auto [w, h] = Size();
    back_.Reshape(w, h, default_);
    front_.Reshape(w, h, default_);
    whole_ = true;
  }

  SCREEN* sc_;
  std::FILE* out_;
  std::FILE* in_;
  Actions old_actions_;
  WINDOW* input_ = nullptr;
  Style default_;
  std::optional<VtWriter> writer_;
  Frame back_{Frame::Edge::Blank};   // the frame being composed
  Frame front_{Frame::Edge::Blank};  // the frame the terminal shows
  bool whole_ = true;                // the terminal's screen is not known to hold front_
  struct Shown {                     // a blank stands for itself: true of every entry at first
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
