// What differs by system, through the names both systems share. Builds for Windows as well.
#include "sys/sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace tmavina::sys {
namespace {

// A pipe as two C runtime descriptors.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
#ifdef _WIN32
    EXPECT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0);
#else
    EXPECT_EQ(pipe(fds), 0);
#endif
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int i) {
#ifdef _WIN32
    if (fds[i] >= 0) _close(fds[i]);
#else
    if (fds[i] >= 0) close(fds[i]);
#endif
    fds[i] = -1;
  }
  int read(char* buf, unsigned n) {
#ifdef _WIN32
    return _read(fds[0], buf, n);
#else
    return static_cast<int>(::read(fds[0], buf, n));
#endif
  }
};

// The log's animals: pictures in every POSIX terminal, on Windows only in Windows Terminal.
TEST(ConsoleDrawsPictures, OnWindowsOnlyInsideWindowsTerminal) {
#ifdef _WIN32
  ASSERT_EQ(_wputenv_s(L"WT_SESSION", L"b5e3c2a1"), 0);
  EXPECT_TRUE(ConsoleDrawsPictures());
  ASSERT_EQ(_wputenv_s(L"WT_SESSION", L""), 0);  // removes it
  EXPECT_FALSE(ConsoleDrawsPictures());
#else
  EXPECT_TRUE(ConsoleDrawsPictures());
#endif
}

#ifdef _WIN32
INPUT_RECORD KeyDown(WORD vk, wchar_t ch, DWORD state = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

// Ctrl+Z and Enter at the start of a line end a console's input, as the C runtime has it: never
// an empty line, which the room's console would take as Enter. Needs a console (tests/windows/e2e
// runs it in one).
TEST(LineReader, CtrlZAtTheStartOfALineEndsConsoleInput) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) GTEST_SKIP() << "no console";
  FlushConsoleInputBuffer(in);
  const INPUT_RECORD keys[] = {
      KeyDown('N', L'n'),        KeyDown('O', L'o'),        KeyDown('V', L'v'),
      KeyDown('A', L'a'),        KeyDown(VK_RETURN, L'\r'), KeyDown('Z', 0x1A, LEFT_CTRL_PRESSED),
      KeyDown(VK_RETURN, L'\r'),
  };
  DWORD n = 0;
  ASSERT_TRUE(WriteConsoleInputW(in, keys, static_cast<DWORD>(std::size(keys)), &n));
  LineReader lines(stdin, 100);
  std::string line;
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line, "nova");
  EXPECT_FALSE(lines.Next(line)) << "read: " << line;
}
#endif

TEST(RandomBytes, FillsTheWholeBufferAndNeverRepeats) {
  std::set<std::string> seen;
  std::array<bool, 16> touched{};
  for (int i = 0; i < 2000; ++i) {
    std::array<unsigned char, 16> b{};
    ASSERT_TRUE(RandomBytes(b));
    for (std::size_t j = 0; j < b.size(); ++j) touched[j] = touched[j] || b[j] != 0;
    seen.emplace(b.begin(), b.end());
  }
  EXPECT_EQ(seen.size(), 2000u);
  for (std::size_t j = 0; j < touched.size(); ++j) EXPECT_TRUE(touched[j]) << "byte " << j;
}

TEST(HostName, IsThere) {
  std::string h = HostName();
  EXPECT_FALSE(h.empty());
  EXPECT_EQ(h.find('\0'), std::string::npos);
}

TEST(WriteAll, ThroughAPipeWhole) {
  Pipe p;
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += "řádek " + std::to_string(i) + "\n";
#ifndef _WIN32
  // Whoever started us may have left the output non-blocking: a full pipe is waited out.
  fcntl(p.fds[1], F_SETFL, fcntl(p.fds[1], F_GETFL) | O_NONBLOCK);
#endif
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (int n; (n = p.read(buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(WriteAll(p.fds[1], text));
  p.closeEnd(1);
  reader.join();
  EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes";
}

// "tmavina server | head": the reader goes away, the writer learns it and lives on.
TEST(WriteAll, PipeWithoutReaderFailsAndTheProcessGoesOn) {
  IgnoreBrokenPipe();
  Pipe p;
  p.closeEnd(0);
  EXPECT_FALSE(WriteAll(p.fds[1], "Adresa pro hráče: 192.168.1.5\n"));
  EXPECT_FALSE(WriteAll(p.fds[1], "a znovu\n"));
}

#ifndef _WIN32
// On Windows a closed C runtime descriptor is a caller's fault the runtime may end the process
// for; a closed handle behind an open one is the pipe case above.
TEST(WriteAll, ClosedDescriptorFails) {
  Pipe p;
  int fd = p.fds[1];
  p.closeEnd(1);
  EXPECT_FALSE(WriteAll(fd, "x\n"));
}
#endif

// The lines of a file holding text, read through a reader of lines of at most max bytes.
std::vector<std::string> readAll(const std::string& text, std::size_t max) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader r(f, max);
  std::vector<std::string> out;
  for (std::string line; r.Next(line);) out.push_back(line);
  std::string after;
  EXPECT_FALSE(r.Next(after));  // and it stays at the end
  std::fclose(f);
  return out;
}

TEST(LineReader, LinesUpToTheirLimit) {
  using Lines = std::vector<std::string>;
  struct {
    std::string in;
    std::size_t max;
    Lines want;
  } cases[] = {
      {"", 64, {}},
      {"nova\nstav\r\n\nkonec", 64, {"nova", "stav", "", "konec"}},
      {"a\rb\r\r\n", 64, {"a\rb\r"}},           // only the one before the line feed goes
      {"Třída 4.B\n", 64, {"Třída 4.B"}},       // bytes as they come
      {"1234567\nab\n", 8, {"1234567", "ab"}},  // 8 bytes with the line feed
      {"ab\n12345678\nab\n", 8, {"ab"}},        // one more, and nothing after it
      {"1234567\r\nab\n", 8, {}},               // the carriage return counts too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readAll(c.in, c.max), c.want) << c.in;
  }
}

TEST(LocalTime, FollowsTheTimeZone) {
  const char* was = std::getenv("TZ");
  std::string before = was ? was : "";
#ifdef _WIN32
  _putenv_s("TZ", "EET-2");
  _tzset();
#else
  setenv("TZ", "EET-2", 1);
  tzset();
#endif
  std::tm tm = LocalTime(0);
  EXPECT_EQ(tm.tm_year, 70);
  EXPECT_EQ(tm.tm_yday, 0);
  EXPECT_EQ(tm.tm_hour, 2);
  tm = LocalTime(86400 * 365 - 3600);  // 1970-12-31 23:00 UTC, a new year two hours east
  EXPECT_EQ(tm.tm_year, 71);
  EXPECT_EQ(tm.tm_yday, 0);
  EXPECT_EQ(tm.tm_hour, 1);
#ifdef _WIN32
  _putenv_s("TZ", before.c_str());
  _tzset();
#else
  if (was) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
#endif
}

// The errors a guide or player meets most: a port taken, a room not there, a network gone.
TEST(ErrorText, SaysWhatWentWrongInReadableText) {
  for (std::errc e : {std::errc::address_in_use, std::errc::connection_refused,
                      std::errc::network_unreachable, std::errc::permission_denied}) {
    const std::string text = ErrorText(std::make_error_code(e));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("asio."), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n') << text;
  }
#ifdef _WIN32
  // Winsock's own codes, as Asio hands them over: WSAEADDRINUSE and WSAEACCES.
  for (int code : {10048, 10013}) {
    const std::string text = ErrorText(std::error_code(code, std::system_category()));
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  }
#endif
}

#ifndef _WIN32
TEST(Interrupts, SignalsArriveAtWait) {
  Interrupts in;
  EXPECT_EQ(in.Wait(std::chrono::milliseconds(1)), Interrupts::Got::None);
  // Blocked, so they wait for Wait instead of ending the test.
  ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
  EXPECT_EQ(in.Wait(std::chrono::seconds(10)), Interrupts::Got::Mark);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_EQ(in.Wait(std::chrono::seconds(10)), Interrupts::Got::Stop);
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(in.Wait(std::chrono::seconds(10)), Interrupts::Got::Stop);
  // A thread started afterwards does not take them either.
  std::thread([] { kill(getpid(), SIGINT); }).join();
  EXPECT_EQ(in.Wait(std::chrono::seconds(10)), Interrupts::Got::Stop);
}
#endif

}  // namespace
}  // namespace tmavina::sys
