// The real terminal: ncursesw on Linux, the console with VT sequences on Windows.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "term/screen.h"

namespace tmavina::term {

// On Windows the screen always uses the process's console and standard handles, and these
// are not read.
struct TerminalOptions {
  std::FILE* Out = nullptr;    // null: standard output
  std::FILE* In = nullptr;     // null: standard input
  const char* Term = nullptr;  // terminal type; null: $TERM
};

// Takes over the terminal: raw keys, no echo, hidden cursor, colours where there are any.
// While the screen is open, SIGINT, SIGTERM, SIGHUP and a terminal that went away (on Windows:
// Ctrl+C, Ctrl+Break and closing the console) become Event::Interrupt, the signal in its Signal,
// and a new size becomes Event::Resize. Destroying the screen gives the terminal back as it was,
// and so does std::terminate and, on Windows, closing the console window. One screen at a time. On
// Linux the locale is taken from the environment (a UTF-8 one if that is not) and stays so, except
// LC_NUMERIC, which stays "C".
// Where the terminal cannot show what was put, a cell differs from the in-memory screen: a wide
// character in the last column is a blank, and (on Linux) one the C library does not know yet
// is a stand-in of the same width (U+FF1F or U+FFFD).
// On failure the screen is null and the text says why, in Czech; nothing is written then.
std::pair<std::unique_ptr<Screen>, std::string> OpenTerminal(TerminalOptions o = {});

}  // namespace tmavina::term
