// A typed character as the interface takes it, whichever terminal it came from.
#pragma once

#include "term/screen.h"
#include "text/text.h"

namespace tmavina::term {

// Enter, Backspace, Ctrl+C and Esc as their keys; any other control character as Key::Other, so
// that none reaches a text field; everything else as Key::Rune.
inline Event Typed(char32_t ch) {
  switch (ch) {
    case 13:
    case 10:
      return Event{Event::Kind::Key, Key::Enter};
    case 8:
    case 127:
      return Event{Event::Kind::Key, Key::Backspace};
    case 3:
      return Event{Event::Kind::Key, Key::CtrlC};
    case 27:
      return Event{Event::Kind::Key, Key::Esc};
    default:
      if (text::IsControl(ch)) return Event{Event::Kind::Key, Key::Other};
      return Event{Event::Kind::Key, Key::Rune, ch};
  }
}

}  // namespace tmavina::term
