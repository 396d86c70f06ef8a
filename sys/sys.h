// What differs by operating system, behind names that are the same on both: the host name,
// random bytes, local time, the console's input and output, the command line, the environment,
// waiting for the end and ending by a signal, and the descriptor limit. No system type appears
// here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tmavina::sys {

// The C runtime's descriptors of standard output and error, the same numbers on both systems.
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// This computer's name in UTF-8; empty when the system does not say.
std::string HostName();

// Fills out from the system's cryptographic source; false when it cannot be read.
bool RandomBytes(std::span<unsigned char> out);

// The local calendar time of t.
std::tm LocalTime(std::time_t t);

// The program's arguments after its own name, in UTF-8 (Windows hands argv over in the ANSI
// code page, which cannot hold every Czech letter).
std::vector<std::string> Arguments(int argc, char** argv);

// An environment variable in UTF-8; nothing when it is not set. (Windows keeps the environment
// in UTF-16 and hands the narrow one over in the ANSI code page.)
std::optional<std::string> Environment(const char* name);

// The whole text to the descriptor fd, waiting while the output is full; false when the output
// fails for good (the reader of a pipe gone, a closed descriptor). Never ends the process. Every
// text the programs print goes this way: a Windows console gets it as UTF-16, whatever its code
// page (the C runtime garbles UTF-8 there), a pipe or a file the UTF-8 bytes.
bool WriteAll(int fd, std::string_view text);

// Whether the console the program prints to draws pictures such as the animals' emoji: a POSIX
// terminal is taken to, a Windows console only inside Windows Terminal (the classic console
// shows boxes, Wine's question marks).
bool ConsoleDrawsPictures();

// Whether standard input and output both are a terminal (on Windows: a console), so that a
// full-screen interface can take them.
bool OnTerminal();

// From here on, writing to a pipe nobody reads fails instead of ending the process. For main
// paths; a no-op where the system never ends a process for it.
void IgnoreBrokenPipe();

// The lines of a console's input. A Windows console is read as UTF-16 and handed on in UTF-8,
// whatever its code page; a pipe or a file is read byte by byte as it is.
class LineReader {
 public:
  LineReader(std::FILE* in, std::size_t max) : in(in), max(max) {}

  // The next line without its line feed, or a carriage return before it. False at the end of
  // input, on a read error, or for a line of more than max bytes with its line feed, after
  // which it reads no more.
  bool Next(std::string& line);

 private:
  int nextByte();  // the next byte of input, or EOF

  std::FILE* in;
  std::size_t max;
  bool failed = false;
  std::string pending;  // console input already read and converted, not yet handed out
  std::size_t at = 0;
};

// Ctrl+C and its kin for a main loop that wants to see them: Ctrl+C, Ctrl+Break, closing the
// console window, SIGINT or SIGTERM ask it to stop; SIGUSR1 asks for a mark (never on Windows).
// Construct it before any thread starts: on POSIX the signals are blocked for every thread
// created afterwards, so that only Wait takes them. One at a time.
class Interrupts {
 public:
  enum class Got { None, Stop, Mark };

  Interrupts();
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // What arrived within beat, or None.
  Got Wait(std::chrono::milliseconds beat);
};

// Waits until the process is ended from outside.
[[noreturn]] void WaitForever();

// Ends the process as the signal's default action does, for a program that caught the signal to
// tidy up first (a terminal given back, connections closed): whoever started it sees the signal
// as the cause. Where a signal cannot end the process so (on Windows, or a signal whose default
// is to go on), it exits with status 128 + sig, as shells report a process a signal ended. Output
// buffers are flushed; no destructor runs.
[[noreturn]] void EndBySignal(int sig);

// UTF-8 in and out of a Windows console while it lives, the previous code pages back after;
// nothing elsewhere.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  [[maybe_unused]] unsigned input = 0;  // the code pages before, 0 without a console
  [[maybe_unused]] unsigned output = 0;
};

// What went wrong, for a person to read, in UTF-8. Windows words its own errors in the system's
// language and code page, which a UTF-8 console would garble, and Asio's text falls back to a
// bare "asio.system error" where the system has none.
std::string ErrorText(const std::error_code& ec);

// Takes all the descriptors the system allows this process: every player is one.
void RaiseFileLimit();

}  // namespace tmavina::sys
