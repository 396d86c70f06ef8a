// The real terminal, over ncursesw.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "term/screen.h"

namespace tmavina::term {

struct TerminalOptions {
  std::FILE* Out = nullptr;    // null: standard output
  std::FILE* In = nullptr;     // null: standard input
  const char* Term = nullptr;  // terminal type; null: $TERM
};

// Takes over the terminal: raw keys, no echo, hidden cursor, colours where there are any.
// SIGINT, SIGTERM and SIGHUP become Event::Interrupt while the screen is open. Destroying the
// screen gives the terminal back as it was, and so does std::terminate. One screen at a time.
// On failure the screen is null and the text says why, in Czech; nothing is written then.
std::pair<std::unique_ptr<Screen>, std::string> OpenTerminal(TerminalOptions o = {});

}  // namespace tmavina::term
