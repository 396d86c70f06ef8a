// The Windows console's key records as the screen's events. Kept apart from the console and
// from <windows.h>, so that the mapping is tested on every system.
#pragma once

#include <cstdint>

#include "term/screen.h"

namespace tmavina::term {

// What a console KEY_EVENT_RECORD says, in its own names.
struct ConsoleKey {
  bool KeyDown = false;
  std::uint16_t VirtualKeyCode = 0;
  char16_t UnicodeChar = 0;  // UTF-16: a character past U+FFFF comes as two records
  std::uint32_t ControlKeyState = 0;
};

// Turns key records into events, keeping the first half of a surrogate pair for the record
// that brings the second.
class ConsoleKeys {
 public:
  // The event for the record, or one of kind None when it makes none: a key let go, a
  // modifier alone, the first half of a pair.
  Event Map(const ConsoleKey& k);

 private:
  char16_t high_ = 0;
};

}  // namespace tmavina::term
