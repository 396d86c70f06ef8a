// Key records as the Windows console delivers them (the codes Wine was seen to send, and those
// Windows documents) and the events they must make.
#include "term/console_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace tmavina::term {
namespace {

constexpr std::uint32_t kLeftCtrl = 0x0008, kRightCtrl = 0x0004, kRightAlt = 0x0001,
                        kShift = 0x0010, kEnhanced = 0x0100;

constexpr Event kNone{};
constexpr Event Press(Key k) {
  return Event{Event::Kind::Key, k};
}
constexpr Event Rune(char32_t c) {
  return Event{Event::Kind::Key, Key::Rune, c};
}

struct Case {
  const char* what;
  std::vector<ConsoleKey> records;  // typed in this order into one mapper
  Event last;                       // the event of the last record
};

TEST(ConsoleKeys, RecordsBecomeEvents) {
  const Case cases[] = {
      {"up", {{true, 0x26, 0, kEnhanced}}, Press(Key::Up)},
      {"down", {{true, 0x28, 0, kEnhanced}}, Press(Key::Down)},
      {"left", {{true, 0x25, 0, 0}}, Press(Key::Left)},
      {"right", {{true, 0x27, 0, 0}}, Press(Key::Right)},
      {"enter", {{true, 0x0D, 13, 0}}, Press(Key::Enter)},
      {"ctrl+enter", {{true, 0x0D, 10, kLeftCtrl}}, Press(Key::Enter)},
      {"esc", {{true, 0x1B, 0, 0}}, Press(Key::Esc)},
      {"esc with its character", {{true, 0x1B, 27, 0}}, Press(Key::Esc)},
      {"backspace", {{true, 0x08, 8, 0}}, Press(Key::Backspace)},
      {"ctrl+c", {{true, 0x43, 3, kLeftCtrl}}, Press(Key::CtrlC)},
      {"ctrl+c without a character", {{true, 0x43, 0, kRightCtrl}}, Press(Key::CtrlC)},
      {"altgr+c types", {{true, 0x43, u'&', kLeftCtrl | kRightAlt}}, Rune(U'&')},
      {"letter", {{true, 0x41, u'a', 0}}, Rune(U'a')},
      {"capital", {{true, 0x41, u'A', kShift}}, Rune(U'A')},
      {"ř without a key code", {{true, 0, u'ř', 0}}, Rune(U'ř')},
      {"space", {{true, 0x20, u' ', 0}}, Rune(U' ')},
      {"key let go", {{false, 0x41, u'a', 0}}, kNone},
      {"enter let go", {{false, 0x0D, 13, 0}}, kNone},
      {"shift alone", {{true, 0x10, 0, kShift}}, kNone},
      {"ctrl alone", {{true, 0x11, 0, kLeftCtrl}}, kNone},
      {"alt alone", {{true, 0x12, 0, 0x0002}}, kNone},
      {"F1", {{true, 0x70, 0, 0}}, Press(Key::Other)},
      {"tab", {{true, 0x09, 9, 0}}, Press(Key::Other)},
      {"ctrl+a", {{true, 0x41, 1, kLeftCtrl}}, Press(Key::Other)},
      {"a C1 character", {{true, 0, 0x9B, 0}}, Press(Key::Other)},
      {"alt code: the character comes as alt is let go",
       {{true, 0x12, 0, 0x0002},
        {true, 0x61, 0, 0x0022},
        {false, 0x61, 0, 0x0022},
        {false, 0x12, u'á', 0}},
       Rune(U'á')},
      {"first half of a pair", {{true, 0xE7, 0xD83D, 0}}, kNone},
      {"a pair", {{true, 0xE7, 0xD83D, 0}, {true, 0xE7, 0xDC1C, 0}}, Rune(U'🐜')},
      {"a pair with its key-ups between",
       {{true, 0, 0xD83E, 0}, {false, 0, 0xD83E, 0}, {true, 0, 0xDEB1, 0}},
       Rune(U'🪱')},
      {"second half alone", {{true, 0, 0xDC1C, 0}}, Press(Key::Other)},
      {"first half, then something else",
       {{true, 0, 0xD83D, 0}, {true, 0, 0xDC1C - 0x400, 0}},
       kNone},
      {"a broken pair does not stick",
       {{true, 0, 0xD83D, 0}, {true, 0x41, u'b', 0}, {true, 0, 0xDC1C, 0}},
       Press(Key::Other)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleKeys keys;
    Event e;
    for (const ConsoleKey& r : c.records) e = keys.Map(r);
    EXPECT_EQ(e.K, c.last.K);
    EXPECT_EQ(e.Code, c.last.Code);
    EXPECT_EQ(e.Ch, c.last.Ch);
  }
}

}  // namespace
}  // namespace tmavina::term

namespace tmavina::term {
namespace {

// Colours in the console's bit order, bold on a dark colour kept dark (as every depth of 16 colours
// has it), a wide character on both its cells, and one past U+FFFF as the mark a UTF-16 cell can
// hold.
TEST(ConsoleRow, FrameCellsAsConsoleCells) {
  Frame f;
  f.Reshape(7, 2, Style{});
  f.Put(0, 0, U'A', Style{Palette(1), Palette(4), true});
  f.Put(1, 0, U'漢', Style{});
  f.Put(3, 0, U'🐜', Style{Palette(2), Palette(3)});
  f.Put(5, 0, U'x', Style{Palette(8), Palette(14)});
  const std::vector<ConsoleCell> want = {
      {u'A', 0x14},                      // red (4), not made bright, on blue (1)
      {u'漢', 0x10F},                    // white on black, first half
      {u'漢', 0x20F},                    // second half
      {u'\uFFFD', 0x162},                // green (2) on yellow (6)
      {u'\uFFFD', 0x262}, {u'x', 0xB8},  // grey (8) on light cyan (11)
      {u' ', 0x0F},
  };
  EXPECT_EQ(ConsoleRow(f, 0), want);
  EXPECT_EQ(ConsoleRow(f, 1).size(), 7u);
}

}  // namespace
}  // namespace tmavina::term
