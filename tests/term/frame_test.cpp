// What the in-memory screen's tests do not reach: the edge a terminal needs, resizing, and
// the changes between two frames.
#include "term/frame.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace tmavina::term {
namespace {

constexpr Style kRed{Palette(9), Palette(0), false};

using Change = std::tuple<int, int, char32_t>;

std::vector<Change> Changes(const Frame* before, const Frame& after) {
  std::vector<Change> out;
  after.Changes(before, [&](int x, int y, const Glyph& g) { out.emplace_back(x, y, g.Ch); });
  return out;
}

TEST(Frame, WideCharacterInTheLastColumn) {
  Frame keep(Frame::Edge::Keep), blank(Frame::Edge::Blank);
  for (Frame* f : {&keep, &blank}) {
    f->Reshape(3, 1, Style{});
    f->Put(2, 0, U'🐜', kRed);
    EXPECT_EQ(f->At(2, 0).H, Half::None);
    EXPECT_EQ(f->At(2, 0).St(), kRed);
  }
  EXPECT_EQ(keep.At(2, 0).Ch, U'🐜');
  EXPECT_EQ(blank.At(2, 0).Ch, U' ');
}

TEST(Frame, ReshapeKeepsWhatFitsAndCutsWideCharacters) {
  Frame f(Frame::Edge::Blank);
  f.Reshape(4, 2, Style{});
  f.Put(0, 0, U'a', kRed);
  f.Put(2, 0, U'🐜', kRed);
  f.Put(1, 1, U'＋', kRed);
  f.Reshape(3, 3, Style{}.WithBold());
  EXPECT_EQ(f.At(0, 0).Ch, U'a');
  EXPECT_EQ(f.At(2, 0).Ch, U' ');  // the ant lost its second half
  EXPECT_EQ(f.At(2, 0).H, Half::None);
  EXPECT_EQ(f.At(2, 0).St(), kRed);
  EXPECT_EQ(f.At(1, 1).H, Half::Lead);
  EXPECT_EQ(f.At(2, 1).H, Half::Rest);
  EXPECT_EQ(f.At(0, 2).St(), Style{}.WithBold());
  f.Reshape(-1, 2, Style{});
  EXPECT_EQ(f.Width(), 0);
}

TEST(Frame, ChangesNameEachChangedCharacterOnce) {
  Frame a(Frame::Edge::Blank);
  a.Reshape(5, 2, Style{});
  a.Put(1, 0, U'🐜', kRed);
  Frame b = a;
  EXPECT_EQ(Changes(&a, b), std::vector<Change>{});
  EXPECT_EQ(Changes(nullptr, b).size(), 9u);  // every cell, the ant once

  Frame c(Frame::Edge::Blank);
  c.Reshape(5, 2, Style{});
  c.Put(1, 0, U'🐜', kRed);
  c.Put(4, 1, U'x', kRed);
  std::vector<Change> want = {{4, 1, U'x'}};
  EXPECT_EQ(Changes(&a, c), want);

  b.Put(2, 0, U'q', Style{});  // over the second half: the first becomes a blank
  want = {{1, 0, U' '}, {2, 0, U'q'}};
  EXPECT_EQ(Changes(&a, b), want);

  Frame unknown = a;
  unknown.Forget();
  EXPECT_EQ(Changes(&unknown, a), Changes(nullptr, a));
}

}  // namespace
}  // namespace tmavina::term
