// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <bcrypt.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "sys/sys.h"

namespace tmavina::sys {

namespace {

std::string utf8(const wchar_t* w, int n) {
  if (n <= 0) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16(std::string_view s) {
  if (s.empty()) return L"";
  int n = static_cast<int>(s.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, s.data(), n, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), n, out.data(), size);
  return out;
}

// The console behind a C runtime descriptor, or nothing when it is a pipe, a file or closed.
HANDLE console(int fd) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

}  // namespace

std::string HostName() {
  for (auto format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
    wchar_t name[256];
    DWORD n = static_cast<DWORD>(std::size(name));
    if (GetComputerNameExW(format, name, &n) && n > 0) return utf8(name, static_cast<int>(n));
  }
  return "";
}

bool RandomBytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out = out.subspan(n);
  }
  return true;
}

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &n),
                                                       &LocalFree);
  std::vector<std::string> out;
  if (!wide) {
    if (argc > 1) out.assign(argv + 1, argv + argc);
    return out;
  }
  for (int i = 1; i < n; ++i) out.push_back(utf8(wide.get()[i], lstrlenW(wide.get()[i])));
  return out;
}

std::optional<std::string> Environment(const char* name) {
  const std::wstring wname = utf16(name);
  const wchar_t* v = _wgetenv(wname.c_str());
  if (!v) return std::nullopt;
  return utf8(v, lstrlenW(v));
}

bool WriteAll(int fd, std::string_view text) {
  if (HANDLE c = console(fd)) {
    // UTF-16 shows every letter whatever the console's code page.
    std::wstring w = utf16(text);
    std::wstring_view rest = w;
    while (!rest.empty()) {
      DWORD n = 0;
      if (!WriteConsoleW(c, rest.data(),
                         static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 15)), &n,
                         nullptr) ||
          n == 0) {
        return false;
      }
      rest.remove_prefix(n);
    }
    return true;
  }
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30)),
                   &n, nullptr)) {
      return false;  // a pipe whose reader is gone says so here, without a signal
    }
    text.remove_prefix(n);
  }
  return true;
}

bool ConsoleDrawsPictures() {
  const auto session = Environment("WT_SESSION");
  return session && !session->empty();
}

bool OnTerminal() {
  // _isatty also says yes for the NUL device; only a console has a console mode.
  return console(0) != nullptr && console(1) != nullptr;
}

void IgnoreBrokenPipe() {}

int LineReader::nextByte() {
  if (at < pending.size()) return static_cast<unsigned char>(pending[at++]);
  HANDLE c = console(_fileno(in));
  if (!c) return std::fgetc(in);
  bool lineStart = pending.empty() || pending.back() == '\n';
  pending.clear();
  at = 0;
  while (pending.empty()) {
    wchar_t buf[1024];
    DWORD n = 0;
    if (!ReadConsoleW(c, buf, static_cast<DWORD>(std::size(buf)) - 1, &n, nullptr)) return EOF;
    if (n == 0) continue;  // Ctrl+C interrupted the read; its handler decides what happens
    // A surrogate pair split by the buffer's end: its second half waits in the console.
    if (buf[n - 1] >= 0xD800 && buf[n - 1] < 0xDC00) {
      DWORD more = 0;
      if (ReadConsoleW(c, buf + n, 1, &more, nullptr)) n += more;
    }
    // Ctrl+Z at the start of a line ends the input, as the C runtime has it.
    if (lineStart && buf[0] == 0x1A) return EOF;
    pending = utf8(buf, static_cast<int>(n));
  }
  return static_cast<unsigned char>(pending[at++]);
}

namespace {

// The control handler has no context of its own, so what it shares with Interrupts lives here.
// The events stay open for the process's life: the handler runs on a thread of its own and may
// still hold them when Interrupts ends.
HANDLE stopEvent = nullptr;  // set by the handler
HANDLE doneEvent = nullptr;  // set when Interrupts ends: the main loop has finished

BOOL WINAPI onControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      SetEvent(stopEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The process ends when this returns: give the main loop its last words first.
      SetEvent(stopEvent);
      WaitForSingleObject(doneEvent, 4000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Interrupts::Interrupts() {
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!doneEvent) doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(stopEvent);
  ResetEvent(doneEvent);
  SetConsoleCtrlHandler(onControl, TRUE);
}

Interrupts::~Interrupts() {
  SetEvent(doneEvent);
  SetConsoleCtrlHandler(onControl, FALSE);
}

Interrupts::Got Interrupts::Wait(std::chrono::milliseconds beat) {
  if (!stopEvent) {
    Sleep(static_cast<DWORD>(beat.count()));
    return Got::None;
  }
  return WaitForSingleObject(stopEvent, static_cast<DWORD>(beat.count())) == WAIT_OBJECT_0
             ? Got::Stop
             : Got::None;
}

void WaitForever() {
  for (;;) Sleep(INFINITE);
}

// The C runtime's default action for SIGTERM exits with status 3, which says nothing.
void EndBySignal(int sig) {
  std::fflush(nullptr);
  std::_Exit(128 + sig);
}

std::string ErrorText(const std::error_code& ec) {
  const std::string_view category = ec.category().name();
  if (category != "system" && category != "asio.system") return ec.message();
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? utf8(text, static_cast<int>(n)) : "";
  if (text) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "chyba systému " + std::to_string(ec.value()) : out;
}

Utf8Console::Utf8Console() : input(GetConsoleCP()), output(GetConsoleOutputCP()) {
  if (input) SetConsoleCP(CP_UTF8);
  if (output) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (input) SetConsoleCP(input);
  if (output) SetConsoleOutputCP(output);
}

void RaiseFileLimit() {}

}  // namespace tmavina::sys
