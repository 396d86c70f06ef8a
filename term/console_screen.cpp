// The real terminal on Windows: the console, driven with VT sequences (Windows 10 1809 and
// later, Windows Terminal), its keys read as console input records.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "term/cell.h"
#include "term/console_keys.h"
#include "term/frame.h"
#include "term/terminal.h"
#include "term/vt_writer.h"

namespace tmavina::term {
namespace {

// What the console was before the screen took it over. Kept outside the screen because the
// console's control handler and std::terminate restore it from wherever they run; written before
// either can run, and only read after that.
struct Console {
  HANDLE In = nullptr;
  HANDLE Out = nullptr;     // where the bytes go: the console or a pipe
  HANDLE Window = nullptr;  // the console's screen buffer, for its size; null without one
  bool OwnWindow = false;   // opened here as CONOUT$
  bool OutIsConsole = false;
  DWORD InMode = 0;
  DWORD OutMode = 0;
  UINT OutputCP = 0;
  HANDLE Wake = nullptr;    // set to end a Poll's wait
  HANDLE Closed = nullptr;  // set once the screen has given the console back
};

Console console;
std::atomic<bool> screen_open = false;
std::atomic<bool> interrupted = false;
std::atomic<bool> restored = true;
std::terminate_handler previous_terminate = nullptr;

void WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(h, bytes.data(), chunk, &n, nullptr) || n == 0) return;  // nobody reads
    bytes.remove_prefix(n);
  }
}

// Gives the console back: once, whichever way out comes first.
void Restore() {
  if (restored.exchange(true)) return;
  WriteAll(console.Out, VtLeave);
  SetConsoleMode(console.In, console.InMode);
  if (console.OutIsConsole) SetConsoleMode(console.Out, console.OutMode);
  if (console.OutputCP != 0) SetConsoleOutputCP(console.OutputCP);
}

// Runs on a thread of its own. With processed input off, Windows gives Ctrl+C as a key, but
// Ctrl+Break (and Ctrl+C under Wine) still comes here.
BOOL WINAPI OnControl(DWORD type) {
  interrupted = true;
  SetEvent(console.Wake);
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // the interface ends the program itself
    default:
      // The window is closing, or the session ending: the process dies when this returns. The
      // interface has a moment to close its connections; the console is given back either way.
      WaitForSingleObject(console.Closed, 2000);
      Restore();
      return TRUE;
  }
}

// An exception nobody catches does not unwind the stack, so the destructor would not run.
[[noreturn]] void OnTerminate() {
  if (screen_open) Restore();
  if (previous_terminate) previous_terminate();
  std::abort();
}

std::string Failure(const std::string& why) {
  return "Terminál nejde použít: " + why;
}

// A size the environment gives in COLUMNS and LINES, as terminal programs have long taken it.
std::optional<std::pair<int, int>> EnvironmentSize() {
  const auto number = [](const char* name) {
    const char* v = std::getenv(name);
    char* end = nullptr;
    const long n = v ? std::strtol(v, &end, 10) : 0;
    return v && end != v && *end == '\0' && n > 0 && n <= 10000 ? static_cast<int>(n) : 0;
  };
  const int w = number("COLUMNS");
  const int h = number("LINES");
  if (w == 0 || h == 0) return std::nullopt;
  return std::make_pair(w, h);
}

// The visible window in cells. Output through a pipe reaches a terminal that the console does
// not know the size of (Wine's reports its own buffer), so COLUMNS and LINES say it first there;
// 80x24 when nothing does.
std::pair<int, int> WindowSize() {
  if (!console.OutIsConsole) {
    if (auto size = EnvironmentSize()) return *size;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console.Window || !GetConsoleScreenBufferInfo(console.Window, &info)) return {80, 24};
  const int w = info.srWindow.Right - info.srWindow.Left + 1;
  const int h = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (w <= 0 || h <= 0) return {80, 24};
  return {w, h};
}

class ConsoleScreen : public Screen {
 public:
  ConsoleScreen() {
    const auto [w, h] = WindowSize();
    Reshape(w, h);
    Clear();
    out_.assign(VtEnter);
    WriteAll(console.Out, out_);
  }

  ~ConsoleScreen() override {
    SetConsoleCtrlHandler(OnControl, FALSE);
    Restore();
    std::set_terminate(previous_terminate);
    SetEvent(console.Closed);
    if (console.OwnWindow) CloseHandle(console.Window);
    screen_open = false;
  }

  std::pair<int, int> Size() const override { return {back_.Width(), back_.Height()}; }

  void Put(int x, int y, char32_t ch, Style st) override { back_.Put(x, y, Printable(ch), st); }
  void SetDefault(Style st) override { default_ = st; }
  void Clear() override { back_.Clear(default_); }

  void Show() override {
    out_ = VtUpdate(whole_ ? nullptr : &front_, back_, Depth{});
    WriteAll(console.Out, out_);
    front_ = back_;
    whole_ = false;
  }

  void Sync() override { whole_ = true; }

  void Wake() override {
    woken_ = true;
    SetEvent(console.Wake);
  }

  Event Poll(std::chrono::milliseconds timeout) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
      if (interrupted) return Event{Event::Kind::Interrupt};
      if (woken_.exchange(false)) return Event{};
      // Wine sends no event when the window changes its size, so it is looked at every turn.
      if (WindowSize() != Size()) return Resized();
      // Only a record seen waiting is read: ReadConsoleInputW would block without one.
      INPUT_RECORD rec{};
      DWORD n = 0;
      if (PeekConsoleInputW(console.In, &rec, 1, &n) && n == 1) {
        if (!ReadConsoleInputW(console.In, &rec, 1, &n)) return Event{Event::Kind::Interrupt};
        if (n == 1 && rec.EventType == KEY_EVENT) {
          const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
          const Event e = keys_.Map(ConsoleKey{k.bKeyDown != 0, k.wVirtualKeyCode,
                                               static_cast<char16_t>(k.uChar.UnicodeChar),
                                               k.dwControlKeyState});
          if (e.K != Event::Kind::None) return e;
        } else if (n == 1 && rec.EventType == WINDOW_BUFFER_SIZE_EVENT) {
          return Resized();  // the terminal may have reflowed what it showed
        }
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Event{};
      // In slices, so that a new size is seen soon even in a long wait.
      const auto slice = static_cast<DWORD>(std::min<long long>(left.count(), 100));
      const HANDLE waits[] = {console.In, console.Wake};
      if (WaitForMultipleObjects(2, waits, FALSE, slice) == WAIT_FAILED) {
        return Event{Event::Kind::Interrupt};  // the console is gone
      }
    }
  }

 private:
  Event Resized() {
    const auto [w, h] = WindowSize();
    Reshape(w, h);
    return Event{Event::Kind::Resize};
  }

  void Reshape(int w, int h) {
    back_.Reshape(w, h, default_);
    front_.Reshape(w, h, default_);
    whole_ = true;
  }

  Style default_;
  ConsoleKeys keys_;
  Frame back_{Frame::Edge::Blank};   // the frame being composed
  Frame front_{Frame::Edge::Blank};  // the frame last sent
  bool whole_ = true;                // the next Show sends everything
  std::atomic<bool> woken_{false};   // Wake was called since Poll last returned for it
  std::string out_;
};

}  // namespace

std::pair<std::unique_ptr<Screen>, std::string> OpenTerminal(TerminalOptions) {
  if (screen_open) return {nullptr, Failure("už je otevřený.")};
  Console c;
  c.Out = GetStdHandle(STD_OUTPUT_HANDLE);
  c.In = GetStdHandle(STD_INPUT_HANDLE);
  // A pipe is taken too: whatever reads it passes the sequences on to a terminal.
  const DWORD type = c.Out && c.Out != INVALID_HANDLE_VALUE ? GetFileType(c.Out) : 0;
  c.OutIsConsole = type == FILE_TYPE_CHAR && GetConsoleMode(c.Out, &c.OutMode);
  if (!c.OutIsConsole && type != FILE_TYPE_PIPE) {
    return {nullptr, Failure("výstup nejde na terminál.")};
  }
  if (!c.In || c.In == INVALID_HANDLE_VALUE || !GetConsoleMode(c.In, &c.InMode)) {
    return {nullptr, Failure("vstup nepřichází z terminálu.")};
  }
  if (c.OutIsConsole) {
    c.Window = c.Out;
  } else {
    c.Window = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    c.OwnWindow = c.Window != INVALID_HANDLE_VALUE;
    if (!c.OwnWindow) c.Window = nullptr;
  }
  const auto undo = [&c] {
    if (c.OwnWindow) CloseHandle(c.Window);
  };
  // Consoles older than Windows 10 1809 refuse the mode, and would show the sequences as text.
  if (c.OutIsConsole && !SetConsoleMode(c.Out, c.OutMode | ENABLE_PROCESSED_OUTPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                   DISABLE_NEWLINE_AUTO_RETURN)) {
    undo();
    return {nullptr, Failure("konzole neumí sekvence VT (potřebuje Windows 10 verze 1809 nebo "
                             "novější).")};
  }
  // The control handler may still be running when a screen is gone, so the events it touches
  // live as long as the process.
  static const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  static const HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!wake || !closed) {
    if (c.OutIsConsole) SetConsoleMode(c.Out, c.OutMode);
    undo();
    return {nullptr, Failure("nejde vytvořit událost.")};
  }
  c.Wake = wake;
  c.Closed = closed;
  ResetEvent(wake);
  ResetEvent(closed);
  // Keys one by one as records, Ctrl+C among them, and window sizes; no echo, no lines. Quick
  // edit goes too: a click would select text and hold every write until it is cleared.
  DWORD in = c.InMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                            ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT |
                                            ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE);
  in |= ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  SetConsoleMode(c.In, in);
  c.OutputCP = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);

  console = c;
  interrupted = false;
  restored = false;
  screen_open = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
  previous_terminate = std::set_terminate(OnTerminate);
  return {std::make_unique<ConsoleScreen>(), ""};
}

}  // namespace tmavina::term
