// The Windows console's key records as the screen's events, and a frame's rows as the console's
// own cells for a console that does not interpret VT sequences. Kept apart from the console and
// from <windows.h>, so that the mappings are tested on every system.
#pragma once

#include <cstdint>
#include <vector>

#include "term/frame.h"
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

// What a console CHAR_INFO holds: one UTF-16 unit and the attribute word, whose low byte is
// the 16-colour foreground (bits 0-3: blue, green, red, bright) and background (bits 4-7), and
// whose bits 8 and 9 mark the halves of a wide character.
struct ConsoleCell {
  char16_t Ch = u' ';
  std::uint16_t Attr = 0;
  bool operator==(const ConsoleCell&) const = default;
};

// The console attribute bits of the two halves of a wide character.
inline constexpr std::uint16_t ConsoleLeadHalf = 0x100;
inline constexpr std::uint16_t ConsoleTrailHalf = 0x200;

// Row y of the frame as console cells: the colours fitted to the console's 16, bold as a bright
// foreground, a character past U+FFFF (which one cell cannot hold) as U+FFFD.
std::vector<ConsoleCell> ConsoleRow(const Frame& f, int y);

}  // namespace tmavina::term
