// The screen the interface draws on: a grid of cells with styles, and the keys and resizes of
// the terminal. Three backends share it: the terminal on Linux (ncursesw for keys and modes, the VT
// writer driven by terminfo for the cells), the Windows console (VT sequences out, key records in)
// and the in-memory twin that tests read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tmavina::term {

// A palette colour (0 black, 8 grey, 15 white, ...) or a 24-bit RGB colour 0xRRGGBB.
struct Color {
  bool RGB = false;
  std::uint32_t V = 0;
  bool operator==(const Color&) const = default;
};
constexpr Color Palette(int i) {
  return Color{false, static_cast<std::uint32_t>(i)};
}
constexpr Color Rgb(std::uint32_t v) {
  return Color{true, v};
}

struct Style {
  Color Fg = Palette(15);
  Color Bg = Palette(0);
  bool Bold = false;
  bool operator==(const Style&) const = default;
  constexpr Style Foreground(Color c) const { return Style{c, Bg, Bold}; }
  constexpr Style Background(Color c) const { return Style{Fg, c, Bold}; }
  constexpr Style WithBold(bool b = true) const { return Style{Fg, Bg, b}; }
};

// Key codes the interface understands; the backend maps the terminal's codes onto these.
enum class Key {
  Rune,  // a typed character, in Event::Ch
  Enter,
  Esc,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  CtrlC,
  Other,  // any other key
};

struct Event {
  enum class Kind {
    None,       // the time-out passed
    Key,        // a key press
    Resize,     // the terminal changed its size
    Interrupt,  // SIGINT, SIGTERM, SIGHUP, or the terminal went away: the program must end
  };
  Kind K = Kind::None;
  term::Key Code = term::Key::Other;
  char32_t Ch = 0;
  // With Interrupt: the signal that arrived first; 0 when none did (a terminal gone, and the
  // Windows console's own events).
  int Signal = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Width and height in cells.
  virtual std::pair<int, int> Size() const = 0;
  // Puts one code point into the cell (x, y); a wide one covers (x + 1, y) too. Cells outside
  // the screen are ignored. Control characters are stored as U+FFFD.
  virtual void Put(int x, int y, char32_t ch, Style st) = 0;
  // The style Clear fills with.
  virtual void SetDefault(Style st) = 0;
  // Every cell blank in the default style.
  virtual void Clear() = 0;
  // Makes what was drawn visible; the real backend sends only the cells that changed.
  virtual void Show() = 0;
  // Redraws everything on the next Show, as after a resize.
  virtual void Sync() = 0;
  // The next event, or an event of kind None after the time-out or once Wake was called.
  virtual Event Poll(std::chrono::milliseconds timeout) = 0;
  // Ends the wait of a Poll with an event of kind None, or the next Poll's when none waits:
  // something to show has come from elsewhere. Safe from any thread, and cheap; wakes that come
  // together may end one wait.
  virtual void Wake() = 0;
};

}  // namespace tmavina::term
