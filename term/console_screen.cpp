// The real terminal on Windows: the console, driven with VT sequences where it interprets them
// (Windows 10 1809 and later, Windows Terminal), else drawn with its own cells (older consoles,
// and Wine's, which takes the VT mode but shows the sequences as text); its keys read as console
// input records.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // Drawn with the console's cells into Buffer: a screen buffer of its own while the screen
  // lives (or Out itself, at the window's corner, where one cannot be made).
  bool Cells = false;
  HANDLE Buffer = nullptr;
  COORD Origin{};
  CONSOLE_CURSOR_INFO Cursor{};
  DWORD InMode = 0;
  DWORD OutMode = 0;
  UINT OutputCP = 0;
  HANDLE Wake = nullptr;    // set to end a Poll's wait
  HANDLE Closed = nullptr;  // set once the screen has given the console back
};

Console console;
std::atomic<bool> screen_open = false;
std::atomic<bool> interrupted = false;
std::atomic<bool> ctrl_c = false;  // Ctrl+C or Ctrl+Break came as a control event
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
  if (!console.Cells) {
    WriteAll(console.Out, VtLeave);
  } else if (console.Buffer != console.Out) {
    // Blanked first: Wine's console, drawing onto a terminal, does not repaint the buffer it
    // switches back to, and would leave the screen standing.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console.Buffer, &info)) {
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD n = 0;
      FillConsoleOutputAttribute(console.Buffer, 0x07, cells, COORD{0, 0}, &n);
      FillConsoleOutputCharacterW(console.Buffer, L' ', cells, COORD{0, 0}, &n);
    }
    SetConsoleActiveScreenBuffer(console.Out);
  } else {
    // Drawn into the console's own buffer: the window is blanked and the cursor put at its top.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console.Out, &info)) {
      const SHORT w = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
      for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        DWORD n = 0;
        const COORD at{info.srWindow.Left, y};
        FillConsoleOutputCharacterW(console.Out, L' ', static_cast<DWORD>(w), at, &n);
        FillConsoleOutputAttribute(console.Out, info.wAttributes, static_cast<DWORD>(w), at, &n);
      }
      SetConsoleCursorPosition(console.Out, COORD{info.srWindow.Left, info.srWindow.Top});
    }
    SetConsoleCursorInfo(console.Out, &console.Cursor);
  }
  SetConsoleMode(console.In, console.InMode);
  if (console.OutIsConsole) SetConsoleMode(console.Out, console.OutMode);
  if (console.OutputCP != 0) SetConsoleOutputCP(console.OutputCP);
}

// Runs on a thread of its own. With processed input off, Windows gives Ctrl+C as a key, but
// Ctrl+Break (and Ctrl+C under Wine) still comes here: both become the key, so that whatever
// asks before ending on Ctrl+C asks here too.
BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ctrl_c = true;
      SetEvent(console.Wake);
      return TRUE;
    default:
      interrupted = true;
      SetEvent(console.Wake);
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

// Whether the console interprets VT sequences: a cursor move is written and the cursor read
// back. Wine's console takes the VT mode and then stores the sequence as text, which is wiped.
bool InterpretsVt(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(out, &before)) return false;
  const COORD at = before.dwCursorPosition;
  const int row = at.Y - before.srWindow.Top;  // the cursor's row in the window, from 0
  const int col = at.X == 2 ? 4 : 2;           // a column it is not in
  const std::string probe = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  WriteAll(out, probe);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  const bool moved = GetConsoleScreenBufferInfo(out, &after) && after.dwCursorPosition.X == col &&
                     after.dwCursorPosition.Y == at.Y;
  if (!moved) {
    DWORD n = 0;
    FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(probe.size()), at, &n);
  }
  SetConsoleCursorPosition(out, at);
  return moved;
}

// The console's cells to draw into: a screen buffer of its own, made active, which leaves what
// the console showed untouched; Out itself where that fails.
void TakeCells(Console& c) {
  c.Cells = true;
  c.Buffer = c.Out;
  c.Window = c.Out;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(c.Out, &info)) {
    c.Origin = COORD{info.srWindow.Left, info.srWindow.Top};
  }
  const HANDLE own =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own != INVALID_HANDLE_VALUE && SetConsoleActiveScreenBuffer(own)) {
    c.Buffer = own;
    c.Window = own;
    c.Origin = COORD{0, 0};
  } else if (own != INVALID_HANDLE_VALUE) {
    CloseHandle(own);
  }
  GetConsoleCursorInfo(c.Out, &c.Cursor);
  CONSOLE_CURSOR_INFO hidden = c.Cursor;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(c.Buffer, &hidden);
}

class ConsoleScreen : public Screen {
 public:
  ConsoleScreen() {
    const auto [w, h] = WindowSize();
    Reshape(w, h);
    Clear();
    if (!console.Cells) {
      out_.assign(VtEnter);
      WriteAll(console.Out, out_);
    }
  }

  ~ConsoleScreen() override {
    SetConsoleCtrlHandler(OnControl, FALSE);
    Restore();
    std::set_terminate(previous_terminate);
    SetEvent(console.Closed);
    if (console.OwnWindow) CloseHandle(console.Window);
    if (console.Cells && console.Buffer != console.Out) CloseHandle(console.Buffer);
    screen_open = false;
  }

  std::pair<int, int> Size() const override { return {back_.Width(), back_.Height()}; }

  void Put(int x, int y, char32_t ch, Style st) override { back_.Put(x, y, Printable(ch), st); }
  void SetDefault(Style st) override { default_ = st; }
  void Clear() override { back_.Clear(default_); }

  void Show() override {
    if (console.Cells) {
      ShowCells();
      return;
    }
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
      if (ctrl_c.exchange(false)) return Event{Event::Kind::Key, Key::CtrlC};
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
  // Writes the rows that differ from what the console shows.
  void ShowCells() {
    const int w = back_.Width();
    std::vector<CHAR_INFO> line(static_cast<std::size_t>(w));
    for (int y = 0; y < back_.Height(); ++y) {
      std::vector<ConsoleCell> cells = ConsoleRow(back_, y);
      if (!whole_ && cells == shown_[static_cast<std::size_t>(y)]) continue;
      for (int x = 0; x < w; ++x) {
        const ConsoleCell& c = cells[static_cast<std::size_t>(x)];
        line[static_cast<std::size_t>(x)].Char.UnicodeChar = static_cast<wchar_t>(c.Ch);
        line[static_cast<std::size_t>(x)].Attributes = c.Attr;
      }
      SMALL_RECT rect{console.Origin.X, static_cast<SHORT>(console.Origin.Y + y),
                      static_cast<SHORT>(console.Origin.X + w - 1),
                      static_cast<SHORT>(console.Origin.Y + y)};
      WriteConsoleOutputW(console.Buffer, line.data(), COORD{static_cast<SHORT>(w), 1}, COORD{0, 0},
                          &rect);
      shown_[static_cast<std::size_t>(y)] = std::move(cells);
    }
    front_ = back_;
    whole_ = false;
  }

  Event Resized() {
    const auto [w, h] = WindowSize();
    Reshape(w, h);
    return Event{Event::Kind::Resize};
  }

  void Reshape(int w, int h) {
    // A buffer of its own as large as the window: nothing to scroll, nothing left of a row.
    if (console.Cells && console.Buffer != console.Out) {
      SetConsoleScreenBufferSize(console.Buffer,
                                 COORD{static_cast<SHORT>(w), static_cast<SHORT>(h)});
    }
    shown_.assign(static_cast<std::size_t>(std::max(h, 0)), {});
    back_.Reshape(w, h, default_);
    front_.Reshape(w, h, default_);
    whole_ = true;
  }

  Style default_;
  ConsoleKeys keys_;
  Frame back_{Frame::Edge::Blank};               // the frame being composed
  Frame front_{Frame::Edge::Blank};              // the frame last sent
  bool whole_ = true;                            // the next Show sends everything
  std::vector<std::vector<ConsoleCell>> shown_;  // with cells: each row as last written
  std::atomic<bool> woken_{false};               // Wake was called since Poll last returned for it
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
  // Consoles older than Windows 10 1809 refuse the mode; Wine's takes it and shows the
  // sequences as text. Both get the console's own cells.
  if (c.OutIsConsole && !(SetConsoleMode(c.Out, c.OutMode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                    DISABLE_NEWLINE_AUTO_RETURN) &&
                          InterpretsVt(c.Out))) {
    SetConsoleMode(c.Out, c.OutMode);
    TakeCells(c);
  }
  // The control handler may still be running when a screen is gone, so the events it touches
  // live as long as the process.
  static const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  static const HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!wake || !closed) {
    if (c.OutIsConsole) SetConsoleMode(c.Out, c.OutMode);
    if (c.Cells && c.Buffer != c.Out) {
      SetConsoleActiveScreenBuffer(c.Out);
      CloseHandle(c.Buffer);
    }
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
  ctrl_c = false;
  restored = false;
  screen_open = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
  previous_terminate = std::set_terminate(OnTerminate);
  return {std::make_unique<ConsoleScreen>(), ""};
}

}  // namespace tmavina::term
