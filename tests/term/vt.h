// Just enough of xterm to follow what ncurses sends for xterm-256color and what the VT writer
// sends, so that a test can see the screen a terminal would show, and compare it with what was
// drawn on the in-memory screen. Anything it does not know fails the test, rather than being
// guessed at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/colors.h"
#include "term/memory_screen.h"
#include "term/vt_writer.h"
#include "text/text.h"

namespace tmavina::term {

class Vt {
 public:
  struct Cell {
    std::string Text = " ";  // the character with any combining marks
    int Fg = -1;             // -1 the default colour, else the palette index or Direct | RGB
    int Bg = -1;
    bool Bold = false;
    bool Rest = false;  // the right half of a wide character
  };

  static constexpr int Direct = 1 << 24;  // marks a 24-bit colour

  Vt(int width, int height) : w_(width), h_(height), bottom_(height - 1) {
    cells_.assign(static_cast<std::size_t>(w_ * h_), Cell{});
  }

  // A window that changed its size keeps what fits and does not reflow, as xterm with its
  // alternate screen; a wide character cut by the new edge stays cut, for the program to mend.
  void Resize(int width, int height) {
    std::vector<Cell> next(static_cast<std::size_t>(width * height), Cell{});
    for (int y = 0; y < std::min(height, h_); ++y) {
      for (int x = 0; x < std::min(width, w_); ++x) {
        next[static_cast<std::size_t>(y * width + x)] = At(x, y);
      }
    }
    cells_ = std::move(next);
    w_ = width;
    h_ = height;
    top_ = 0;
    bottom_ = h_ - 1;
    Move(x_, y_);
  }

  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y * w_ + x)]; }

  // The colours a cell shows in, as xterm shows them by default: bold turns the text's palette
  // colours 0-7 into 8-15 (also where ncurses sends a direct colour below 8 as SGR 30-37); the
  // default colours are light grey on black.
  static std::uint32_t ShownFg(const Cell& c) {
    if (c.Fg >= Direct) return static_cast<std::uint32_t>(c.Fg & 0xffffff);
    const int i = c.Fg < 0 ? 7 : c.Fg;
    return PaletteRgb(static_cast<std::uint32_t>(c.Bold && i < 8 ? i + 8 : i));
  }
  static std::uint32_t ShownBg(const Cell& c) {
    if (c.Bg >= Direct) return static_cast<std::uint32_t>(c.Bg & 0xffffff);
    return PaletteRgb(static_cast<std::uint32_t>(c.Bg < 0 ? 0 : c.Bg));
  }

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (b < 0x20 || b == 0x7f) {
        Control(b);
        ++i;
      } else {
        char32_t cp = 0;
        const std::size_t n = text::Sequence(bytes, i, cp);
        if (n == 0) {
          ADD_FAILURE() << "broken UTF-8 at " << i;
          return;
        }
        Print(cp);
        i += n;
      }
    }
  }

 private:
  Cell& Ref(int x, int y) { return cells_[static_cast<std::size_t>(y * w_ + x)]; }
  Cell Blank() const { return Cell{" ", -1, bg_, false, false}; }  // erasing keeps the background

  void Control(unsigned char b) {
    switch (b) {
      case '\r':
        x_ = 0, wrap_ = false;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        x_ = std::max(0, x_ - 1), wrap_ = false;
        break;
      case 0x0e:  // character set shifts: only the ordinary set is ever selected
      case 0x0f:
      case 0x07:
        break;
      default:
        ADD_FAILURE() << "control character " << int{b};
    }
  }

  void LineFeed() {
    wrap_ = false;
    if (y_ == bottom_) {
      Scroll(top_, bottom_, 1);
    } else if (y_ < h_ - 1) {
      ++y_;
    }
  }

  // Moves the lines from..to of the region up by n (down when n < 0), blanking those that come in.
  void Scroll(int from, int to, int n) {
    std::vector<Cell> region(cells_.begin() + from * w_, cells_.begin() + (to + 1) * w_);
    const int rows = to - from + 1;
    for (int r = 0; r < rows; ++r) {
      const int src = r + n;
      for (int x = 0; x < w_; ++x) {
        Ref(x, from + r) =
            src >= 0 && src < rows ? region[static_cast<std::size_t>(src * w_ + x)] : Blank();
      }
    }
  }

  // Writing over one half of a wide character blanks the other, as xterm does.
  void Unpair(int x) {
    if (Ref(x, y_).Rest && x > 0) Ref(x - 1, y_) = Blank();
    if (x + 1 < w_ && Ref(x + 1, y_).Rest) Ref(x + 1, y_) = Blank();
    Ref(x, y_).Rest = false;
  }

  void Print(char32_t cp) {
    const int width = text::Width(cp);
    if (width == 0) {  // a combining mark joins the character before it
      const int x = wrap_ ? x_ : std::max(0, x_ - 1);
      text::Append(Ref(x, y_).Text, cp);
      return;
    }
    if (wrap_ && autowrap_) {
      x_ = 0;
      LineFeed();
    }
    if (width == 2 && x_ == w_ - 1) {
      ADD_FAILURE() << "a wide character sent to the last column";
      return;
    }
    if (insert_) {
      for (int x = w_ - 1; x >= x_ + width; --x) Ref(x, y_) = Ref(x - width, y_);
    }
    Unpair(x_);
    if (width == 2) Unpair(x_ + 1);
    Cell c{"", fg_, bg_, bold_, false};
    text::Append(c.Text, cp);
    Ref(x_, y_) = c;
    if (width == 2) Ref(x_ + 1, y_) = Cell{"", fg_, bg_, bold_, true};
    last_ = cp;
    x_ += width;
    if (x_ >= w_) {
      x_ = w_ - 1;
      wrap_ = autowrap_;
    }
  }

  std::size_t Escape(std::string_view s, std::size_t i) {
    if (i >= s.size()) return i;
    const char c = s[i];
    switch (c) {
      case '[':
        return Csi(s, i + 1);
      case '(':
      case ')':
        return i + 2;  // character set designation
      case '=':
      case '>':
        return i + 1;  // keypad modes
      case 'M':
        wrap_ = false;
        if (y_ == top_) {
          Scroll(top_, bottom_, -1);
        } else if (y_ > 0) {
          --y_;
        }
        return i + 1;
      default:
        ADD_FAILURE() << "ESC " << c;
        return i + 1;
    }
  }

  std::size_t Csi(std::string_view s, std::size_t i) {
    std::string prefix;
    while (i < s.size() && (s[i] == '?' || s[i] == '>')) prefix += s[i++];
    const std::size_t start = i;
    while (i < s.size() &&
           (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';' || s[i] == ':'))
      ++i;
    if (i >= s.size()) {
      ADD_FAILURE() << "cut-off CSI";
      return i;
    }
    const std::string params(s.substr(start, i - start));
    const char final = s[i];
    std::vector<std::string> groups;
    std::size_t p = 0;
    while (p <= params.size()) {
      const std::size_t q = std::min(params.find(';', p), params.size());
      groups.push_back(params.substr(p, q - p));
      p = q + 1;
    }
    const auto arg = [&](std::size_t k, int def) {
      if (k >= groups.size() || groups[k].empty()) return def;
      return std::stoi(groups[k]);
    };
    if (!prefix.empty()) {
      if (prefix == "?" && (final == 'h' || final == 'l')) {
        for (std::size_t k = 0; k < groups.size(); ++k) {
          const int mode = arg(k, 0);
          if (mode == 7) autowrap_ = final == 'h';
          if (mode == 1049 && final == 'h') std::fill(cells_.begin(), cells_.end(), Cell{});
        }
      }
      return i + 1;
    }
    const int n = arg(0, 1);
    switch (final) {
      case 'H':
      case 'f':
        Move(arg(1, 1) - 1, arg(0, 1) - 1);
        break;
      case 'd':
        Move(x_, n - 1);
        break;
      case 'G':
      case '`':
        Move(n - 1, y_);
        break;
      case 'A':
        Move(x_, std::max(0, y_ - n));
        break;
      case 'B':
        Move(x_, std::min(h_ - 1, y_ + n));
        break;
      case 'C':
        Move(std::min(w_ - 1, x_ + n), y_);
        break;
      case 'D':
        Move(std::max(0, x_ - n), y_);
        break;
      case 'K':
        EraseLine(arg(0, 0));
        break;
      case 'J':
        EraseDisplay(arg(0, 0));
        break;
      case 'X':
        for (int x = x_; x < std::min(w_, x_ + n); ++x) Ref(x, y_) = Blank();
        break;
      case '@':
        for (int x = w_ - 1; x >= x_; --x) Ref(x, y_) = x - n >= x_ ? Ref(x - n, y_) : Blank();
        break;
      case 'P':
        for (int x = x_; x < w_; ++x) Ref(x, y_) = x + n < w_ ? Ref(x + n, y_) : Blank();
        break;
      case 'L':
        if (y_ >= top_ && y_ <= bottom_) Scroll(y_, bottom_, -n);
        break;
      case 'M':
        if (y_ >= top_ && y_ <= bottom_) Scroll(y_, bottom_, n);
        break;
      case 'S':
        Scroll(top_, bottom_, n);
        break;
      case 'T':
        Scroll(top_, bottom_, -n);
        break;
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, h_) - 1;
        Move(0, 0);
        break;
      case 'b':
        for (int k = 0; k < n; ++k) Print(last_);
        break;
      case 'h':
      case 'l':
        if (arg(0, 0) == 4) insert_ = final == 'h';
        break;
      case 'm':
        Sgr(groups);
        break;
      case 't':  // window title stack
        break;
      default:
        ADD_FAILURE() << "CSI " << prefix << params << final;
    }
    return i + 1;
  }

  void Move(int x, int y) {
    x_ = std::clamp(x, 0, w_ - 1);
    y_ = std::clamp(y, 0, h_ - 1);
    wrap_ = false;
  }

  void EraseLine(int mode) {
    const int from = mode == 0 ? x_ : 0, to = mode == 1 ? x_ : w_ - 1;
    for (int x = from; x <= to; ++x) Ref(x, y_) = Blank();
  }

  void EraseDisplay(int mode) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const bool before = y < y_ || (y == y_ && x < x_);
        if (mode == 2 || (mode == 0 && !before) ||
            (mode == 1 && (before || (y == y_ && x == x_)))) {
          Ref(x, y) = Blank();
        }
      }
    }
  }

  void Sgr(const std::vector<std::string>& semicolons) {
    // ncurses sends direct colours in the colon form, 38:2::R:G:B: spread out as with ';'.
    std::vector<std::string> groups;
    for (const std::string& g : semicolons) {
      if (g.find(':') == g.npos) {
        groups.push_back(g);
        continue;
      }
      // xterm reads the empty colour space as missing when other parameters come with it.
      if (semicolons.size() > 1) ADD_FAILURE() << "SGR " << g << " among other parameters";
      std::vector<std::string> sub;
      for (std::size_t p = 0;;) {
        const std::size_t q = std::min(g.find(':', p), g.size());
        sub.push_back(g.substr(p, q - p));
        if (q == g.size()) break;
        p = q + 1;
      }
      if (sub.size() == 6 && sub[1] == "2") sub.erase(sub.begin() + 2);  // no colour space
      groups.insert(groups.end(), sub.begin(), sub.end());
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const int v = groups[k].empty() ? 0 : std::stoi(groups[k]);
      if (v == 0) {
        fg_ = bg_ = -1, bold_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v == 10) {  // primary font
      } else if (v >= 30 && v <= 37) {
        fg_ = v - 30;
      } else if (v >= 40 && v <= 47) {
        bg_ = v - 40;
      } else if (v >= 90 && v <= 97) {
        fg_ = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        bg_ = v - 100 + 8;
      } else if (v == 39) {
        fg_ = -1;
      } else if (v == 49) {
        bg_ = -1;
      } else if ((v == 38 || v == 48) && k + 2 < groups.size() && groups[k + 1] == "5") {
        (v == 38 ? fg_ : bg_) = std::stoi(groups[k + 2]);
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < groups.size() && groups[k + 1] == "2") {
        int rgb = 0;
        for (std::size_t c = k + 2; c <= k + 4; ++c) {
          const int part = std::stoi(groups[c]);
          if (part < 0 || part > 255) ADD_FAILURE() << "SGR colour part " << part;
          rgb = rgb << 8 | (part & 0xff);
        }
        (v == 38 ? fg_ : bg_) = Direct | rgb;
        k += 4;
      } else {
        ADD_FAILURE() << "SGR " << groups[k];
      }
    }
  }

  int w_, h_;
  std::vector<Cell> cells_;
  int x_ = 0, y_ = 0;
  bool wrap_ = false, autowrap_ = true, insert_ = false;
  int top_ = 0, bottom_;
  int fg_ = -1, bg_ = -1;
  bool bold_ = false;
  char32_t last_ = U' ';
};

// Differences between what the terminal shows and what the in-memory screen holds, one line per
// cell, on a terminal of depth d. blanksByBackground: blanks are compared by their background
// only, as ncurses may leave a blank's foreground and weight as they were.
inline std::string Differences(const Vt& vt, const MemoryScreen& m, const Depth& d,
                               bool blanksByBackground = false) {
  // The emulator marks 24-bit colours. Values below 8 are the palette's to a direct-colour
  // terminal as its terminfo description sends them, and 24-bit as the VT writer's own forms do.
  auto shown = [&](int c) { return c >= 0 && d.Direct ? Vt::Direct | c : c; };
  auto same = [&](int got, int c) {
    return got == shown(c) || (d.Direct && c >= 0 && c < 8 && got == c);
  };
  std::string out;
  const auto [w, h] = m.Size();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool rest = m.Continuation(x, y);
      char32_t ch = m.At(x, y);
      if (x == w - 1 && text::Width(ch) == 2) ch = U' ';  // a wide one cannot be shown there
      std::string want;
      if (!rest && ch != U' ' && text::Width(ch) == 0) want = " ";
      if (!rest) text::Append(want, ch);
      const Ink ink = Fit(m.StyleAt(x, y), d.Colors, d.Direct);
      const Vt::Cell& got = vt.At(x, y);
      const bool loose = blanksByBackground && (rest || ch == U' ');
      if (got.Rest != rest || got.Text != want || !same(got.Bg, ink.Bg) ||
          (!loose && (!same(got.Fg, ink.Fg) || got.Bold != ink.Bold))) {
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ") shows '" + got.Text + "' " +
               std::to_string(got.Fg) + "/" + std::to_string(got.Bg) + (got.Bold ? " bold" : "") +
               (got.Rest ? " rest" : "") + ", drawn '" + want + "' " +
               std::to_string(shown(ink.Fg)) + "/" + std::to_string(shown(ink.Bg)) +
               (ink.Bold ? " bold" : "") + (rest ? " rest" : "") + "\n";
      }
    }
  }
  return out;
}

// Sequences of the terminal's own editing (characters and lines inserted and deleted) in bytes.
inline int Edits(std::string_view bytes) {
  int n = 0;
  for (std::size_t i = 0; (i = bytes.find("\x1b[", i)) != bytes.npos; ++i) {
    std::size_t j = i + 2;
    while (j < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[j]))) ++j;
    if (j < bytes.size() && std::string_view("@PLM").find(bytes[j]) != std::string_view::npos) ++n;
  }
  return n;
}

// Moves what the in-memory screen shows in rows top..bottom, columns left..right by dx columns
// and dy rows (the cell (x, y) gets what (x + dx, y + dy) held), as the game's map moves under
// the player, by putting the cells anew there and into each of the others.
template <typename... Others>
inline void Shift(MemoryScreen& m, int top, int bottom, int left, int right, int dx, int dy,
                  Others&... others) {
  const auto [w, h] = m.Size();
  struct Was {
    char32_t Ch;
    Style St;
    bool Rest;
  };
  std::vector<Was> was;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) was.push_back({m.At(x, y), m.StyleAt(x, y), m.Continuation(x, y)});
  }
  for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) {
      const int sx = x + dx, sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const Was& c = was[static_cast<std::size_t>(sy * w + sx)];
      if (c.Rest && x > left) continue;  // the wide character put just before covers it
      const char32_t ch = c.Rest ? U' ' : c.Ch;
      m.Put(x, y, ch, c.St);
      (others.Put(x, y, ch, c.St), ...);
    }
  }
}

}  // namespace tmavina::term
