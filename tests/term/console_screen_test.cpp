// The Windows console backend with its standard handles swapped for the test's own: output
// into a pipe the test reads, keys written into the console's input as records.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "term/terminal.h"
#include "term/vt_writer.h"

namespace tmavina::term {
namespace {

bool Has(std::string_view s, std::string_view part) {
  return s.find(part) != s.npos;
}

// Puts a handle in place of a standard one for as long as it lives.
class StdHandle {
 public:
  StdHandle(DWORD which, HANDLE h) : which_(which), old_(GetStdHandle(which)) {
    SetStdHandle(which, h);
  }
  ~StdHandle() { SetStdHandle(which_, old_); }
  StdHandle(const StdHandle&) = delete;
  StdHandle& operator=(const StdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE old_;
};

// Standard output into a pipe, read all the time so that a large frame never blocks the screen.
// The reader never blocks in ReadFile: Wine does not always end such a read when the other end
// is closed.
class Output {
 public:
  Output() {
    if (!CreatePipe(&read_, &write_, nullptr, 0)) {
      ADD_FAILURE() << "CreatePipe";
      return;
    }
    swap_.emplace(STD_OUTPUT_HANDLE, write_);
    reader_ = std::thread([this] {
      while (!stop_) {
        if (!Drain()) Sleep(1);
      }
    });
  }
  ~Output() { Finish(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Everything written, once the writer has stopped writing.
  std::string Finish() {
    if (reader_.joinable()) {
      stop_ = true;
      reader_.join();
      while (Drain()) {
      }
      swap_.reset();
      CloseHandle(write_);
      CloseHandle(read_);
    }
    return got_;
  }

 private:
  // Reads what is waiting in the pipe; false when nothing was.
  bool Drain() {
    DWORD avail = 0, n = 0;
    if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) return false;
    std::string buf(avail, '\0');
    if (!ReadFile(read_, buf.data(), avail, &n, nullptr)) return false;
    got_.append(buf, 0, n);
    return n > 0;
  }

  HANDLE read_ = nullptr, write_ = nullptr;
  std::optional<StdHandle> swap_;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::string got_;
};

// The console's input buffer, or null when the process has no console and cannot get one.
HANDLE ConsoleInput() {
  HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE && AllocConsole()) {
    h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  }
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

INPUT_RECORD Key(bool down, WORD vk, wchar_t ch, DWORD state = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(ConsoleScreen, RefusesWhatItCannotUse) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  ASSERT_TRUE(GetTempPathW(MAX_PATH, dir));
  ASSERT_TRUE(GetTempFileNameW(dir, L"tmv", 0, path));
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StdHandle out(STD_OUTPUT_HANDLE, file);
    auto [s, err] = OpenTerminal();
    EXPECT_FALSE(s);
    EXPECT_EQ(err, "Terminál nejde použít: výstup nejde na terminál.");
  }
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);  // nothing was written
  CloseHandle(file);

  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  {
    Output out;
    StdHandle in(STD_INPUT_HANDLE, r);
    auto [s, err] = OpenTerminal();
    EXPECT_FALSE(s);
    EXPECT_EQ(err, "Terminál nejde použít: vstup nepřichází z terminálu.");
    EXPECT_EQ(out.Finish(), "");
  }
  CloseHandle(r);
  CloseHandle(w);
}

TEST(ConsoleScreen, DrawsReadsKeysAndGivesTheConsoleBack) {
  HANDLE in = ConsoleInput();
  if (!in) GTEST_SKIP() << "no console";
  StdHandle swapIn(STD_INPUT_HANDLE, in);
  DWORD modeBefore = 0;
  ASSERT_TRUE(GetConsoleMode(in, &modeBefore));
  const UINT cpBefore = GetConsoleOutputCP();
  Output out;
  {
    auto [s, err] = OpenTerminal();
    ASSERT_TRUE(s) << err;
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(in, &mode));
    EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
    EXPECT_NE(mode & ENABLE_WINDOW_INPUT, 0u);

    auto [second, second_err] = OpenTerminal();
    EXPECT_FALSE(second);
    EXPECT_EQ(second_err, "Terminál nejde použít: už je otevřený.");

    const auto [w, h] = s->Size();
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    s->Put(0, 0, U'ř', Style{Rgb(0x123456), Palette(0)});
    s->Put(1, 0, U'🐜', Style{});
    s->Put(3, 0, 0x1b, Style{});
    s->Show();

    FlushConsoleInputBuffer(in);
    std::vector<INPUT_RECORD> keys = {
        Key(true, VK_UP, 0),     Key(false, VK_UP, 0),     Key(true, VK_SHIFT, 0),
        Key(true, 0, L'\u0159'), Key(false, 0, L'\u0159'), Key(true, VK_RETURN, L'\r'),
    };
    // Wine's console takes a Ctrl+C record for the control handler, and then hangs its readers.
    if (!UnderWine()) keys.push_back(Key(true, 'C', 3, LEFT_CTRL_PRESSED));
    DWORD n = 0;
    ASSERT_TRUE(WriteConsoleInputW(in, keys.data(), static_cast<DWORD>(keys.size()), &n));
    const struct {
      term::Key key;
      char32_t ch;
    } want[] = {
        {term::Key::Up, 0}, {term::Key::Rune, U'ř'}, {term::Key::Enter, 0}, {term::Key::CtrlC, 0}};
    for (std::size_t i = 0; i < keys.size() - 3; ++i) {  // the key-ups and Shift make none
      const Event e = s->Poll(std::chrono::seconds(10));
      EXPECT_EQ(e.K, Event::Kind::Key);
      EXPECT_EQ(e.Code, want[i].key);
      EXPECT_EQ(e.Ch, want[i].ch);
    }
    EXPECT_EQ(s->Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);
  }
  const std::string got = out.Finish();
  EXPECT_EQ(got.rfind(VtEnter, 0), 0u);
  EXPECT_TRUE(Has(got, "\x1b[38;2;18;52;86;48;2;0;0;0mř")) << got;
  EXPECT_TRUE(Has(got, "🐜"));
  EXPECT_TRUE(Has(got, "\uFFFD"));
  EXPECT_TRUE(got.size() >= VtLeave.size() &&
              got.compare(got.size() - VtLeave.size(), VtLeave.size(), VtLeave) == 0);
  DWORD modeAfter = 0;
  ASSERT_TRUE(GetConsoleMode(in, &modeAfter));
  EXPECT_EQ(modeAfter, modeBefore);
  EXPECT_EQ(GetConsoleOutputCP(), cpBefore);
}

}  // namespace
}  // namespace tmavina::term
