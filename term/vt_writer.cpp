#include "term/vt_writer.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "term/cell.h"
#include "text/text.h"

namespace tmavina::term {
namespace {

void Number(std::string& out, int n) {
  out += std::to_string(n);
}

// CSI n <final>, the count left out where it is 1.
void Csi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) Number(out, n);
  out += final;
}

// SGR parameters for one colour: fg picks 30s or 40s.
void VtColour(std::string& out, int c, bool fg, bool direct) {
  if (direct) {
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

// Cells of two rows that hold the same, a with a shifted by k: a[x] against b[x + k].
int Same(const Glyph* a, const Glyph* b, int width, int k = 0) {
  int n = 0;
  for (int x = std::max(0, -k); x < std::min(width, width - k); ++x) n += a[x] == b[x + k];
  return n;
}

// The terminal's editing as it changes what it shows. What comes in is unknown: blanks in
// whatever background the terminal gives them. A wide character that lost a half is unknown too.
void DeleteCells(Glyph* row, int width, int x, int n) {
  std::copy(row + x + n, row + width, row + x);
  std::fill(row + width - n, row + width, Glyph::Unknown());
}

void InsertCells(Glyph* row, int width, int x, int n) {
  std::copy_backward(row + x, row + width - n, row + width);
  std::fill(row + x, row + x + n, Glyph::Unknown());
  if (row[width - 1].H == Half::Lead) row[width - 1] = Glyph::Unknown();
}

void DeleteRows(Frame& f, int y, int n) {
  const int w = f.Width(), h = f.Height();
  std::copy(f.Row(y + n), f.Row(0) + h * w, f.Row(y));
  std::fill(f.Row(h - n), f.Row(0) + h * w, Glyph::Unknown());
}

void InsertRows(Frame& f, int y, int n) {
  const int w = f.Width(), h = f.Height();
  std::copy_backward(f.Row(y), f.Row(h - n), f.Row(0) + h * w);
  std::fill(f.Row(y), f.Row(y + n), Glyph::Unknown());
}

// A row where cells are deleted at x, or inserted, without cutting a wide character in two.
bool Between(const Glyph* row, int width, int x) {
  return x <= 0 || x >= width || row[x].H != Half::Rest;
}

// The run of positions with the greatest sum of gains (Kadane): its sum, first and last.
struct Run {
  int Sum = 0, First = 0, Last = -1;
};

template <typename Gain>
Run Best(int from, int to, Gain gain) {
  Run best, now{0, from, from - 1};
  for (int i = from; i < to; ++i) {
    if (now.Sum <= 0) now = {0, i, i - 1};
    now.Sum += gain(i);
    now.Last = i;
    if (now.Sum > best.Sum) best = now;
  }
  return best;
}

// How far rows and lines are looked for when they moved: a step moves the map by one cell (two
// columns), a frame may hold two.
constexpr int kReach = 4;
constexpr int kLineReach = 3;

}  // namespace

Codes::Codes(bool direct)
    : Colour([direct](int c, bool fg) {
        std::string out = "\x1b[";
        VtColour(out, c, fg, direct);
        out += 'm';
        return out;
      }),
      Move([](std::string& out, int row, int column) {
        out += "\x1b[";
        Number(out, row + 1);
        out += ';';
        Number(out, column + 1);
        out += 'H';
      }),
      Right([](std::string& out, int n) { Csi(out, n, 'C'); }) {}

Codes Codes::Editing(bool direct) {
  Codes c(direct);
  c.InsertChars = [](std::string& out, int n) { Csi(out, n, '@'); };
  c.DeleteChars = [](std::string& out, int n) { Csi(out, n, 'P'); };
  c.InsertLines = [](std::string& out, int n) { Csi(out, n, 'L'); };
  c.DeleteLines = [](std::string& out, int n) { Csi(out, n, 'M'); };
  return c;
}

// Writes cells, following where the terminal's cursor is and the style it writes in.
class VtWriter::Pen {
 public:
  Pen(VtWriter& w, std::string& out, int width) : w_(w), out_(out), width_(width) {}

  void Clear() {
    out_ += w_.codes_.Reset;
    out_ += w_.codes_.Clear;
    pen_ = Ink{};
    x_ = y_ = 0;
  }

  // The cells of row y that differ from what the terminal shows (all of them without `shown`).
  void Row(const Glyph* shown, const Glyph* after, int y) {
    for (int x = 0; x < width_; ++x) {
      const Glyph& g = after[x];
      if (g.H == Half::Rest) continue;
      // Both halves: moved cells may have left the first half in place and the second unknown.
      if (shown && g == shown[x] && (g.H != Half::Lead || after[x + 1] == shown[x + 1])) continue;
      Cell(x, y, g);
    }
  }

  // The terminal's own editing at (x, y); the cursor stays, except where lines moved.
  void Edit(const Codes::Count& op, int x, int y, int n, bool lines) {
    Move(x, y);
    op(out_, n);
    if (lines) x_ = y_ = -1;
  }

 private:
  void Cell(int x, int y, const Glyph& g) {
    char32_t ch = Printable(g.Ch);  // a frame should hold nothing else; the terminal must not
    const int cols = g.H == Half::Lead ? 2 : 1;
    // A wide character without a second half (the last column of an in-memory frame) would
    // wrap: a blank stands in.
    if (g.H == Half::None && Columns(ch) == 2) ch = U' ';
    Move(x, y);
    Style(g);
    const bool mark = ch >= 0x300 && text::Width(ch) == 0;
    if (mark) out_ += ' ';  // a combining mark goes on a blank, in a cell of its own
    text::Append(out_, ch);
    // Past the last column the cursor waits to wrap, and after a wide character or a mark it is
    // where the terminal's width table puts it, which may not be ours: both are placed anew.
    const bool sure = cols == 1 && !mark;
    x_ = sure && x + cols < width_ ? x + cols : -1;
  }

  void Move(int x, int y) {
    if (y == y_ && x == x_) return;
    if (y == y_ && x_ >= 0 && x > x_ && w_.codes_.Right) {
      w_.codes_.Right(out_, x - x_);
    } else {
      w_.codes_.Move(out_, y, x);
    }
    x_ = x;
    y_ = y;
  }

  void Style(const Glyph& g) {
    // Neighbouring cells mostly share a style: looking it up again would be the costliest step.
    if (!last_ || last_->Fg != g.Fg || last_->Bg != g.Bg || last_->Bold != g.Bold) {
      last_ = g;
      ink_ = w_.InkFor(g);
    }
    if (pen_ && *pen_ == ink_) return;
    if (w_.codes_.Combine) {
      Combined();
    } else {
      Separate();
    }
    pen_ = ink_;
  }

  // One SGR with only what changes. A colour with sub-parameters (38:2::R:G:B) goes in a
  // sequence of its own: xterm reads the empty colour space in a longer list as missing, and
  // the colour shifts along (green 70:120:60 shows as blue 0:70:120).
  void Combined() {
    const std::size_t start = out_.size();
    const auto part = [&](std::string_view p) {
      out_ += out_.size() > start ? ";" : "\x1b[";
      out_ += p;
    };
    std::string alone;
    const auto colour = [&](int c, bool fg) {
      const std::string& code = w_.ColourCode(c, fg);
      if (code.starts_with('\x1b')) {
        alone += code;
      } else {
        part(code);
      }
    };
    // Without colours there is nothing to keep, and such a terminal may not know SGR 22.
    if (!pen_ || (pen_->Bold && !ink_.Bold && w_.depth_.Colors < 8)) {
      part("0");
      pen_ = Ink{};
    }
    if (pen_->Bold != ink_.Bold) part(ink_.Bold ? w_.boldParam_ : "22");
    if (pen_->Fg != ink_.Fg) {
      if (ink_.Fg < 0) {
        part("39");
      } else {
        colour(ink_.Fg, true);
      }
    }
    if (pen_->Bg != ink_.Bg) {
      if (ink_.Bg < 0) {
        part("49");
      } else {
        colour(ink_.Bg, false);
      }
    }
    if (out_.size() > start) out_ += 'm';
    out_ += alone;
  }

  // Each attribute in the terminal's own sequence; bold ends only with a reset.
  void Separate() {
    if (!pen_ || (pen_->Bold && !ink_.Bold)) {
      out_ += w_.codes_.Reset;
      pen_ = Ink{};
    }
    if (ink_.Bold && !pen_->Bold) out_ += w_.codes_.Bold;
    if (ink_.Fg >= 0 && pen_->Fg != ink_.Fg) out_ += w_.ColourCode(ink_.Fg, true);
    if (ink_.Bg >= 0 && pen_->Bg != ink_.Bg) out_ += w_.ColourCode(ink_.Bg, false);
  }

  VtWriter& w_;
  std::string& out_;
  int width_;
  int x_ = -1, y_ = -1;        // the cursor; -1 unknown
  std::optional<Ink> pen_;     // the style the terminal writes in
  std::optional<Glyph> last_;  // the cell ink_ was fitted for
  Ink ink_;
};

VtWriter::VtWriter(Depth depth, Codes codes) : depth_(depth), codes_(std::move(codes)) {
  boldParam_ = codes_.Bold;
  if (codes_.Combine && boldParam_.size() >= 3)
    boldParam_ = boldParam_.substr(2, boldParam_.size() - 3);
}

const Ink& VtWriter::InkFor(const Glyph& g) {
  const std::uint64_t key = std::uint64_t{g.Fg} << 32 | std::uint64_t{g.Bg} << 1 | g.Bold;
  auto it = inks_.find(key);
  if (it == inks_.end()) {
    // Fitting weighs colours perceptually; a screen uses a few dozen styles.
    if (inks_.size() >= 4096) inks_.clear();
    it = inks_.emplace(key, Fit(g.St(), depth_.Colors, depth_.Direct)).first;
  }
  return it->second;
}

const std::string& VtWriter::ColourCode(int c, bool fg) {
  const std::int64_t key = std::int64_t{c} * 2 + fg;
  auto it = colours_.find(key);
  if (it == colours_.end()) {
    if (colours_.size() >= 4096) colours_.clear();
    std::string code = codes_.Colour(c, fg);
    // The parameters alone, to go out with the others; a form with sub-parameters stays whole.
    if (codes_.Combine && code.size() >= 3 && code.find(':') == code.npos) {
      code = code.substr(2, code.size() - 3);
    }
    it = colours_.emplace(key, std::move(code)).first;
  }
  return it->second;
}

std::size_t VtWriter::Cost(const Frame& shown, const Frame& after, int from, int to) {
  std::string out;
  Pen pen(*this, out, after.Width());
  for (int y = from; y < to; ++y) pen.Row(shown.Row(y), after.Row(y), y);
  return out.size();
}

bool VtWriter::MoveLines(const Frame& after, std::string& out) {
  const int w = after.Width(), h = after.Height();
  const Frame& shown = *base_;
  std::vector<int> same(static_cast<std::size_t>(h), w);
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    if (std::equal(after.Row(y), after.Row(y) + w, shown.Row(y))) continue;
    same[y] = Same(after.Row(y), shown.Row(y), w);
    ++changed;
  }
  if (changed < 3) return false;
  // The band of rows that would be most alike if the lines moved by d: after's row y is the
  // terminal's row y + d.
  Run best;
  int by = 0;
  for (int d = -kLineReach; d <= kLineReach; ++d) {
    if (d == 0) continue;
    const Run r = Best(std::max(0, -d), std::min(h, h - d),
                       [&](int y) { return Same(after.Row(y), shown.Row(y + d), w) - same[y]; });
    if (r.Sum > best.Sum) best = r, by = d;
  }
  if (best.Sum < w) return false;

  // Lines leave where the band's old rows give way and come in where new rows enter it.
  Frame moved = shown;
  std::string edits;
  Pen pen(*this, edits, w);
  const int n = std::abs(by);
  const int leave = by > 0 ? best.First : best.Last - n + 1;
  const int enter = by > 0 ? best.Last + 1 : best.First - n;
  DeleteRows(moved, leave, n);
  pen.Edit(codes_.DeleteLines, 0, leave, n, true);
  if (enter + n < h) {
    InsertRows(moved, enter, n);
    pen.Edit(codes_.InsertLines, 0, enter, n, true);
  }
  if (edits.size() + Cost(moved, after, 0, h) >= Cost(shown, after, 0, h)) return false;
  out += edits;
  shown_ = std::move(moved);
  base_ = &shown_;
  return true;
}

void VtWriter::MoveRow(const Frame& after, int y, std::string& out) {
  const int w = after.Width();
  const Glyph* want = after.Row(y);
  const Glyph* row = base_->Row(y);
  if (std::equal(want, want + w, row)) return;
  const int same = Same(want, row, w);
  if (w - same < 4) return;
  Run best;
  int by = 0;
  for (int k = -kReach; k <= kReach; ++k) {
    if (k == 0) continue;
    const Run r = Best(std::max(0, -k), std::min(w, w - k),
                       [&](int x) { return (want[x] == row[x + k]) - (want[x] == row[x]); });
    if (r.Sum > best.Sum) best = r, by = k;
  }
  if (best.Sum < 4) return;

  // As with lines: cells leave where the run's old cells give way, blanks come in where new ones
  // enter it.
  const int n = std::abs(by);
  const int leave = by > 0 ? best.First : best.Last - n + 1;
  const int enter = by > 0 ? best.Last + 1 : best.First - n;
  std::vector<Glyph> moved(row, row + w);
  if (!Between(moved.data(), w, leave) || !Between(moved.data(), w, leave + n)) return;
  std::string edits;
  Pen pen(*this, edits, w);
  DeleteCells(moved.data(), w, leave, n);
  pen.Edit(codes_.DeleteChars, leave, y, n, false);
  if (enter + n < w) {
    if (!Between(moved.data(), w, enter)) return;
    InsertCells(moved.data(), w, enter, n);
    pen.Edit(codes_.InsertChars, enter, y, n, false);
  }
  std::string cells;
  Pen trial(*this, cells, w);
  trial.Row(moved.data(), want, y);
  const std::size_t with = edits.size() + cells.size();
  cells.clear();
  Pen plain(*this, cells, w);
  plain.Row(row, want, y);
  if (with >= cells.size()) return;
  out += edits;
  if (base_ != &shown_) {
    shown_ = *base_;
    base_ = &shown_;
  }
  std::copy(moved.begin(), moved.end(), shown_.Row(y));
}

const Frame* VtWriter::Moved(const Frame& before, const Frame& after, std::string& out) {
  const bool lines = codes_.InsertLines && codes_.DeleteLines;
  const bool chars = codes_.InsertChars && codes_.DeleteChars;
  // The copy is made only once something moved: most frames move nothing.
  base_ = &before;
  if (lines) MoveLines(after, out);
  if (chars) {
    for (int y = 0; y < after.Height(); ++y) MoveRow(after, y, out);
  }
  return base_;
}

std::string VtWriter::Update(const Frame* before, const Frame& after) {
  std::string out;
  const bool whole =
      !before || before->Width() != after.Width() || before->Height() != after.Height();
  const Frame* shown = whole ? nullptr : Moved(*before, after, out);
  Pen pen(*this, out, after.Width());
  if (whole) pen.Clear();
  for (int y = 0; y < after.Height(); ++y) {
    pen.Row(shown ? shown->Row(y) : nullptr, after.Row(y), y);
  }
  return out;
}

std::string VtUpdate(const Frame* before, const Frame& after, Depth depth) {
  return VtWriter(depth, Codes(depth.Direct)).Update(before, after);
}

}  // namespace tmavina::term
