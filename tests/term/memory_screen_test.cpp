#include "term/memory_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tmavina::term {
namespace {

constexpr Style kRed{Palette(9), Palette(0), false};
constexpr Style kBlue{Palette(12), Palette(4), true};

TEST(MemoryScreen, WideCharactersCoverTwoCells) {
  MemoryScreen s(6, 1);
  s.Put(1, 0, U'🐜', kRed);
  EXPECT_EQ(s.At(1, 0), U'🐜');
  EXPECT_TRUE(s.Continuation(2, 0));
  EXPECT_EQ(s.StyleAt(2, 0), kRed);
  EXPECT_EQ(s.Row(0), " 🐜   ");

  // Writing over the second half blanks the first, and the other way round.
  s.Put(2, 0, U'a', kBlue);
  EXPECT_EQ(s.Row(0), "  a   ");
  EXPECT_FALSE(s.Continuation(2, 0));
  s.Put(3, 0, U'＋', kBlue);
  s.Put(3, 0, U'b', kRed);
  EXPECT_EQ(s.Row(0), "  ab  ");
  EXPECT_FALSE(s.Continuation(4, 0));

  // A wide character over the first half of another one blanks that one's second half.
  s.Put(2, 0, U'🪱', kRed);
  s.Put(1, 0, U'🐜', kBlue);
  EXPECT_EQ(s.Row(0), " 🐜   ");
  EXPECT_FALSE(s.Continuation(3, 0));

  // In the last column it stays, without a continuation.
  s.Put(5, 0, U'🐜', kRed);
  EXPECT_EQ(s.At(5, 0), U'🐜');
  EXPECT_EQ(s.Row(0), " 🐜  🐜");
}

TEST(MemoryScreen, ControlCharactersBecomeReplacements) {
  MemoryScreen s(8, 1);
  const char32_t text[] = {0x1b, U'[', U'3', U'1', U'm', 0x9b, 0x7f, 0xD800};
  for (int x = 0; x < 8; ++x) s.Put(x, 0, text[x], kRed);
  EXPECT_EQ(s.Row(0), "\uFFFD[31m\uFFFD\uFFFD\uFFFD");
}

// Characters that would reorder or hide a name where the terminal lays out bidirectional text
// show as the same one-column mark as control characters. The caller steps on as the interface
// does, by a column at least for each code point, and nothing after a mark is overwritten.
TEST(MemoryScreen, BidiAndZeroWidthCharactersBecomeReplacements) {
  struct Case {
    std::u32string_view name;
    std::string row;
  } cases[] = {
      {U"Ema \u202Enalam\u202C", "Ema \uFFFDnalam\uFFFD"},
      {U"a\u2066b\u2069\u061Cc\u200F", "a\uFFFDb\uFFFD\uFFFDc\uFFFD"},
      {U"\uFEFFx\u200By\u2060z", "\uFFFDx\uFFFDy\uFFFDz"},
      {U"🧑\u200D🚀!", "🧑\uFFFD🚀!"},  // the joiner too: the emoji stay apart
  };
  for (const auto& c : cases) {
    MemoryScreen s(12, 1);
    int x = 0;
    for (char32_t cp : c.name) {
      s.Put(x, 0, cp, kRed);
      x += std::max(1, text::Width(cp));
    }
    std::string row = s.Row(0);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.row);
  }
}

TEST(MemoryScreen, CombiningMarkTakesItsOwnCell) {
  MemoryScreen s(3, 1);
  s.Put(0, 0, U'e', kRed);
  s.Put(1, 0, 0x301, kRed);
  s.Put(2, 0, U'x', kRed);
  EXPECT_EQ(s.At(1, 0), char32_t{0x301});
  EXPECT_EQ(s.Row(0), "e\u0301x");
}

TEST(MemoryScreen, OutsideIsIgnored) {
  MemoryScreen s(3, 2);
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) s.Put(x, y, U'x', kRed);
  EXPECT_EQ(s.Row(0), "   ");
  EXPECT_EQ(s.Row(1), "   ");
  EXPECT_EQ(s.Row(2), "");
  EXPECT_EQ(s.At(3, 0), char32_t{0});
}

TEST(MemoryScreen, ClearFillsWithTheDefaultStyle) {
  MemoryScreen s(2, 2);
  s.Put(0, 0, U'🐜', kRed);
  s.Put(1, 1, U'ř', kRed);
  s.SetDefault(kBlue);
  EXPECT_EQ(s.StyleAt(0, 1), Style{});  // the old cells keep their style until Clear
  s.Clear();
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(s.Row(y), "  ");
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(s.StyleAt(x, y), kBlue);
      EXPECT_FALSE(s.Continuation(x, y));
    }
  }
}

TEST(MemoryScreen, EventsResizeAndCounters) {
  MemoryScreen s(4, 2);
  EXPECT_EQ(s.Poll(std::chrono::hours(1)).K, Event::Kind::None);  // nothing queued: no wait
  s.Put(0, 0, U'x', kRed);
  s.Push(Event{Event::Kind::Key, Key::Rune, U'ř'});
  s.Resize(5, 3);
  s.Push(Event{Event::Kind::Key, Key::Enter});
  EXPECT_EQ(s.Size(), std::make_pair(5, 3));
  EXPECT_EQ(s.Row(0), "     ");

  const Event a = s.Poll(std::chrono::milliseconds(0));
  EXPECT_EQ(a.K, Event::Kind::Key);
  EXPECT_EQ(a.Code, Key::Rune);
  EXPECT_EQ(a.Ch, U'ř');
  EXPECT_EQ(s.Poll(std::chrono::milliseconds(0)).K, Event::Kind::Resize);
  EXPECT_EQ(s.Poll(std::chrono::milliseconds(0)).Code, Key::Enter);
  EXPECT_EQ(s.Poll(std::chrono::milliseconds(0)).K, Event::Kind::None);

  s.Show();
  s.Show();
  s.Sync();
  EXPECT_EQ(s.Shows(), 2);
  EXPECT_EQ(s.Syncs(), 1);
}

}  // namespace
}  // namespace tmavina::term
