// What to send a terminal that understands VT sequences (xterm, the Windows console) so that
// it shows a frame: only the cells that changed, each style once.
#pragma once

#include <string>
#include <string_view>

#include "term/frame.h"

namespace tmavina::term {

// The colours a terminal takes, as for Fit: `Colors` of them (below 8 none), or 24-bit values
// when `Direct`.
struct Depth {
  int Colors = 1 << 24;
  bool Direct = true;
};

// The alternate screen with the cursor hidden, and back: the style reset, the cursor shown and
// the normal screen with what it held before.
inline constexpr std::string_view VtEnter = "\x1b[?1049h\x1b[?25l";
inline constexpr std::string_view VtLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The bytes that turn the terminal's screen from `before` into `after`, frames of the same
// size. With `before` null nothing the terminal shows is trusted (after a resize, or a Sync):
// the screen is cleared and the whole frame goes out. The cursor's position and the style are
// taken as unknown at the start, so that each update stands on its own.
std::string VtUpdate(const Frame* before, const Frame& after, Depth depth);

}  // namespace tmavina::term
