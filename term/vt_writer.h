// What to send a terminal that understands VT sequences (xterm, the Linux console, the Windows
// console) so that it shows a frame: only the cells that changed, each style once, and rows that
// moved as a whole moved by the terminal itself where it can.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "term/colors.h"
#include "term/frame.h"

namespace tmavina::term {

// The colours a terminal takes, as for Fit: `Colors` of them (below 8 none), or 24-bit values
// when `Direct`.
struct Depth {
  int Colors = 1 << 24;
  bool Direct = true;
};

// How the terminal is told to do things: by default the VT forms that xterm and the Windows
// console take, without the editing. A terminal's own description may say otherwise; a function
// that is empty is something the terminal cannot do.
struct Codes {
  using Count = std::function<void(std::string& out, int n)>;

  std::string Clear = "\x1b[H\x1b[2J";  // the cursor home and every cell blank
  std::string Reset = "\x1b[0m";        // every attribute off
  std::string Bold = "\x1b[1m";
  // The sequence that sets the colour number c (as Fit gives it) for the text or the background.
  std::function<std::string(int c, bool fg)> Colour;
  // When reset, bold and the colours are each one CSI ... m: their parameters go out together in
  // one sequence, and SGR 22 ends bold without resetting the colours.
  bool Combine = true;
  std::function<void(std::string& out, int row, int column)> Move;
  Count Right;  // n columns to the right on the same row
  // The terminal's own editing: characters inserted or deleted at the cursor move the rest of
  // its row, lines inserted or deleted move the rows below it.
  Count InsertChars, DeleteChars, InsertLines, DeleteLines;

  // The VT forms; colours as 24-bit values when direct.
  explicit Codes(bool direct = true);
  // The VT forms of the editing too.
  static Codes Editing(bool direct);
};

// The alternate screen with the cursor hidden, and back: the style reset, the cursor shown and
// the normal screen with what it held before.
inline constexpr std::string_view VtEnter = "\x1b[?1049h\x1b[?25l";
inline constexpr std::string_view VtLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Turns one frame into the next on the terminal. It remembers how styles come out on this
// terminal from one update to the next, and nothing about the terminal's state: the cursor's
// position and the style are taken as unknown at the start of each update.
class VtWriter {
 public:
  VtWriter(Depth depth, Codes codes);

  // The bytes that turn the terminal's screen from `before` into `after`. With `before` null or
  // of another size, nothing the terminal shows is trusted (after a resize, or a Sync): the
  // screen is cleared and the whole frame goes out.
  std::string Update(const Frame* before, const Frame& after);

 private:
  class Pen;
  friend class Pen;

  // What the terminal will show once rows are moved by its own editing where that costs less
  // than writing them out; the moves go into out.
  const Frame* Moved(const Frame& before, const Frame& after, std::string& out);
  bool MoveLines(const Frame& after, std::string& out);
  void MoveRow(const Frame& after, int y, std::string& out);
  // Bytes that writing the cells of rows from..to-1 where `shown` and `after` differ takes.
  std::size_t Cost(const Frame& shown, const Frame& after, int from, int to);
  // The ink for a cell's style and the SGR parameters of a colour, remembered.
  const Ink& InkFor(const Glyph& g);
  const std::string& ColourCode(int c, bool fg);

  Depth depth_;
  Codes codes_;
  std::string boldParam_;
  Frame shown_{Frame::Edge::Blank};  // what the terminal shows once rows moved
  const Frame* base_ = nullptr;      // what it shows: the frame before, or shown_
  std::unordered_map<std::uint64_t, Ink> inks_;
  std::unordered_map<std::int64_t, std::string> colours_;
};

// One update with the VT forms, for a writer made for just this.
std::string VtUpdate(const Frame* before, const Frame& after, Depth depth);

}  // namespace tmavina::term
