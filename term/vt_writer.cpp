#include "term/vt_writer.h"

#include <optional>

#include "term/cell.h"
#include "term/colors.h"
#include "text/text.h"

namespace tmavina::term {
namespace {

void Number(std::string& out, int n) {
  out += std::to_string(n);
}

// SGR parameters for one colour: fg picks 30s or 40s.
void Colour(std::string& out, int c, bool fg, bool direct) {
  if (c < 0) {
    out += fg ? "39" : "49";
  } else if (direct) {
    out += fg ? "38;2;" : "48;2;";
    Number(out, (c >> 16) & 0xff);
    out += ';';
    Number(out, (c >> 8) & 0xff);
    out += ';';
    Number(out, c & 0xff);
  } else if (c < 8) {
    Number(out, (fg ? 30 : 40) + c);
  } else if (c < 16) {
    Number(out, (fg ? 90 : 100) + c - 8);
  } else {
    out += fg ? "38;5;" : "48;5;";
    Number(out, c);
  }
}

class Writer {
 public:
  Writer(int width, Depth depth) : width_(width), depth_(depth) {}

  std::string Out;

  void Clear() {
    Out += "\x1b[0m\x1b[H\x1b[2J";
    pen_ = Ink{};
    x_ = y_ = 0;
  }

  void Cell(int x, int y, const Glyph& g) {
    char32_t ch = Printable(g.Ch);  // a frame should hold nothing else; the terminal must not
    const int cols = g.H == Half::Lead ? 2 : 1;
    // A wide character without a second half (the last column of an in-memory frame) would
    // wrap: a blank stands in.
    if (g.H == Half::None && Columns(ch) == 2) ch = U' ';
    Move(x, y);
    Style(g);
    const bool mark = ch >= 0x300 && text::Width(ch) == 0;
    if (mark) Out += ' ';  // a combining mark goes on a blank, in a cell of its own
    text::Append(Out, ch);
    // Past the last column the cursor waits to wrap, and after a wide character or a mark it is
    // where the terminal's width table puts it, which may not be ours: both are placed anew.
    const bool sure = cols == 1 && !mark;
    x_ = sure && x + cols < width_ ? x + cols : -1;
  }

 private:
  void Move(int x, int y) {
    if (y == y_ && x == x_) return;
    Out += "\x1b[";
    if (y == y_ && x_ >= 0 && x > x_) {
      if (x - x_ > 1) Number(Out, x - x_);
      Out += 'C';
    } else {
      Number(Out, y + 1);
      Out += ';';
      Number(Out, x + 1);
      Out += 'H';
    }
    x_ = x;
    y_ = y;
  }

  void Style(const Glyph& g) {
    // Neighbouring cells mostly share a style: fitting it again would be the costliest step.
    if (!last_ || last_->Fg != g.Fg || last_->Bg != g.Bg || last_->Bold != g.Bold) {
      last_ = g;
      ink_ = Fit(g.St(), depth_.Colors, depth_.Direct);
    }
    if (pen_ && *pen_ == ink_) return;
    Out += "\x1b[";
    const std::size_t start = Out.size();
    const auto part = [&] {
      if (Out.size() > start) Out += ';';
    };
    if (!pen_) {
      Out += '0';
      pen_ = Ink{};
    }
    if (pen_->Bold != ink_.Bold) {
      part();
      Out += ink_.Bold ? "1" : "22";
    }
    if (pen_->Fg != ink_.Fg) {
      part();
      Colour(Out, ink_.Fg, true, depth_.Direct);
    }
    if (pen_->Bg != ink_.Bg) {
      part();
      Colour(Out, ink_.Bg, false, depth_.Direct);
    }
    Out += 'm';
    pen_ = ink_;
  }

  int width_;
  Depth depth_;
  int x_ = -1, y_ = -1;        // the cursor; -1 unknown
  std::optional<Ink> pen_;     // the style the terminal writes in
  std::optional<Glyph> last_;  // the cell ink_ was fitted for
  Ink ink_;
};

}  // namespace

std::string VtUpdate(const Frame* before, const Frame& after, Depth depth) {
  Writer w(after.Width(), depth);
  if (!before) w.Clear();
  after.Changes(before, [&w](int x, int y, const Glyph& g) { w.Cell(x, y, g); });
  return std::move(w.Out);
}

}  // namespace tmavina::term
