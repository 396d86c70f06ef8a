#include "term/console_keys.h"

#include <algorithm>

#include "term/colors.h"
#include "term/keys.h"

namespace tmavina::term {
namespace {

// The virtual-key codes and control-key flags of <windows.h>.
enum : std::uint16_t {
  kBack = 0x08,
  kReturn = 0x0D,
  kShift = 0x10,
  kControl = 0x11,
  kMenu = 0x12,  // Alt
  kCapital = 0x14,
  kEscape = 0x1B,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kC = 0x43,
  kLeftWin = 0x5B,
  kRightWin = 0x5C,
  kLeftShift = 0xA0,  // up to 0xA5, the right Alt
  kRightMenu = 0xA5,
};
constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004,
                        kLeftCtrl = 0x0008;

Event Press(Key k) {
  return Event{Event::Kind::Key, k};
}

bool Modifier(std::uint16_t vk) {
  return vk == kShift || vk == kControl || vk == kMenu || vk == kCapital || vk == kLeftWin ||
         vk == kRightWin || (vk >= kLeftShift && vk <= kRightMenu);
}

}  // namespace

Event ConsoleKeys::Map(const ConsoleKey& k) {
  const char16_t u = k.UnicodeChar;
  // A character typed as Alt and digits on the numeric keypad arrives when Alt is let go.
  const bool altCode = !k.KeyDown && k.VirtualKeyCode == kMenu && u != 0;
  if (!k.KeyDown && !altCode) return Event{};

  const char16_t high = high_;
  high_ = 0;
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;
    return Event{};
  }
  if (u >= 0xDC00 && u <= 0xDFFF) {
    if (high == 0) return Press(Key::Other);  // half a character is none
    const char32_t c = 0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00);
    return Event{Event::Kind::Key, Key::Rune, c};
  }

  switch (k.VirtualKeyCode) {
    case kUp:
      return Press(Key::Up);
    case kDown:
      return Press(Key::Down);
    case kLeft:
      return Press(Key::Left);
    case kRight:
      return Press(Key::Right);
    case kReturn:
      return Press(Key::Enter);
    case kEscape:
      return Press(Key::Esc);
    case kBack:
      return Press(Key::Backspace);
    default:
      break;
  }
  // Some layouts give Ctrl+C no character; with Alt too it is AltGr, which types one.
  const bool ctrl = (k.ControlKeyState & (kLeftCtrl | kRightCtrl)) != 0;
  const bool alt = (k.ControlKeyState & (kLeftAlt | kRightAlt)) != 0;
  if (k.VirtualKeyCode == kC && ctrl && !alt && u == 0) return Press(Key::CtrlC);
  if (u != 0) return Typed(u);
  if (Modifier(k.VirtualKeyCode)) return Event{};
  return Press(Key::Other);
}

namespace {

// An ANSI colour number (bit 0 red, bit 1 green, bit 2 blue, 8 bright) in the console's order
// (bit 0 blue, bit 2 red).
std::uint16_t consoleColour(int ansi) {
  const int base = ansi & 7;
  return static_cast<std::uint16_t>(((base & 1) << 2) | (base & 2) | ((base & 4) >> 2) |
                                    (ansi & 8));
}

}  // namespace

std::vector<ConsoleCell> ConsoleRow(const Frame& f, int y) {
  std::vector<ConsoleCell> row(static_cast<std::size_t>(std::max(f.Width(), 0)));
  for (int x = 0; x < f.Width(); ++x) {
    const Glyph& g = f.At(x, y);
    // The second half shows the character its first half holds.
    const Glyph& owner = g.H == Half::Rest && x > 0 ? f.At(x - 1, y) : g;
    const Ink ink = Fit(owner.St(), 16, false);
    std::uint16_t fg = ink.Fg < 0 ? 7 : consoleColour(ink.Fg);
    const std::uint16_t bg = ink.Bg < 0 ? 0 : consoleColour(ink.Bg);
    if (ink.Bold) fg |= 8;
    std::uint16_t attr = static_cast<std::uint16_t>(fg | (bg << 4));
    if (g.H == Half::Lead) attr |= ConsoleLeadHalf;
    if (g.H == Half::Rest) attr |= ConsoleTrailHalf;
    const char32_t ch = owner.Ch > 0xFFFF ? U'\uFFFD' : owner.Ch;
    row[static_cast<std::size_t>(x)] = ConsoleCell{static_cast<char16_t>(ch), attr};
  }
  return row;
}

}  // namespace tmavina::term
