// What one cell holds, decided the same way by every backend.
#pragma once

#include "text/text.h"

namespace tmavina::term {

// The code point a cell shows. What text::IsTerminalUnsafe names would move the terminal's
// cursor, or reorder or hide the line around it where the terminal lays out bidirectional text;
// surrogates and values past U+10FFFF would break the UTF-8 output. All of them become U+FFFD,
// one column wide, the same mark everywhere.
inline char32_t Printable(char32_t ch) {
  if (text::IsTerminalUnsafe(ch)) return text::Replacement;
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return text::Replacement;
  return ch;
}

// Columns a printable code point covers: 2 for wide ones, else 1. A zero-width one (a
// combining mark) still takes a cell of its own, so that positions never depend on neighbours.
inline int Columns(char32_t ch) {
  if (ch < 0x1100) return 1;  // nothing wide comes earlier; saves a table look-up per cell
  return text::Width(ch) == 2 ? 2 : 1;
}

}  // namespace tmavina::term
