#include "text/text.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tmavina::text {
namespace {

TEST(Text, TrimCountCut) {
  EXPECT_EQ(Trim("  \t Žofie \n"), "Žofie");
  EXPECT_EQ(Trim("\u00a0\u3000a b\u2028"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Count("Žluťoučký kůň"), 13u);
  EXPECT_EQ(Cut("Žluťoučký kůň", 4), "Žluť");
  EXPECT_EQ(Cut("ab", 5), "ab");
  EXPECT_EQ(Count("a\xff"
                  "b"),
            3u);  // a broken byte counts as one character
}

TEST(Text, FoldAndLower) {
  EXPECT_TRUE(EqualFold("ŽÍŽALA", "žížala"));
  EXPECT_TRUE(EqualFold("Petr", "pETR"));
  EXPECT_FALSE(EqualFold("Petr", "Petra"));
  EXPECT_FALSE(EqualFold("Zizala", "Žížala"));
  EXPECT_EQ(Lower("ŘEŘICHA Ab"), "řeřicha ab");
}

// Names match under simple case folding: one code point to one, without the Turkish rules that
// lower- and upper-casing drag in.
TEST(Text, EqualFoldIsSimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"İstanbul", "istanbul", false},  // İ folds only in full (i + dot) or Turkish folding
      {"İSTANBUL", "İstanbul", true},
      {"ISTANBUL", "istanbul", true},
      {"ıgor", "igor", false},  // dotless i is a letter of its own
      {"ıgor", "Igor", false},
      {"ẞ", "ß", true},    // capital sharp s has a simple folding
      {"ß", "ss", false},  // ... but ß is not two letters here
      {"K", "k", true},    // Kelvin sign
      {"ſ", "S", true},    // long s
      {"ΣΟΦΊΑ", "σοφία", true},
      {"ς", "Σ", true},  // final sigma
      {"ΐ", "ΐ", true},  // the same Greek letter twice in Unicode
      {"ᾈ", "ᾀ", true},  // capital with prosgegrammeni
      {"ᾈ", "ἀι", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Over every code point: the folding is stable, keeps what full folding says a letter is, and
// is the full folding wherever that is a single code point.
TEST(Text, FoldAgreesWithFullCaseFoldingEverywhere) {
  auto full = [](char32_t cp) {
    utf8proc_int32_t out[8];
    int bound = 0;
    auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), out, 8, UTF8PROC_CASEFOLD,
                                     &bound);
    return std::u32string(out, out + std::max<utf8proc_ssize_t>(n, 0));
  };
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char32_t f = Fold(cp);
    ASSERT_EQ(Fold(f), f) << std::hex << static_cast<unsigned>(cp);
    std::u32string ff = full(cp);
    ASSERT_EQ(full(f), ff) << std::hex << static_cast<unsigned>(cp);
    if (ff.size() == 1) {
      ASSERT_EQ(f, ff[0]) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(Text, Classes) {
  EXPECT_TRUE(IsLetter(U'ř'));
  EXPECT_TRUE(IsLetter(U'Ж'));
  EXPECT_FALSE(IsLetter(U'1'));
  EXPECT_TRUE(IsDigit(U'7'));
  EXPECT_TRUE(IsDigit(U'٣'));  // Arabic-Indic three
  EXPECT_FALSE(IsDigit(U'x'));
  EXPECT_TRUE(IsControl(0x1b));
  EXPECT_TRUE(IsControl(0x9b));
  EXPECT_TRUE(IsControl(0x7f));
  EXPECT_FALSE(IsControl(U'é'));
}

// What must not reach a terminal as it is, against what may, including the neighbours of the
// invisible ranges; the console's escape takes exactly the former.
TEST(Text, TerminalUnsafeCharacters) {
  const char32_t unsafe[] = {
      0x00,   0x1B,   0x0A,   0x7F,   0x9B,                    // control characters
      0x061C, 0x200E, 0x200F, 0x202A, 0x202E, 0x2066, 0x2069,  // bidirectional controls
      0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF,  // zero width (the joiner too), byte order mark
  };
  const char32_t safe[] = {
      U'a',   U'Ž',   U'ع',   U' ',   0x00A0, 0x00A1, U'🐜',   0x1F9D1,  // letters, spaces, emoji
      0x0301, 0x200A, 0x2010, 0x202F, 0x2065, 0xFEFE, 0xFFFD,  // a mark and visible neighbours
  };
  auto check = [](char32_t cp, bool want) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(cp));
    EXPECT_EQ(IsTerminalUnsafe(cp), want);
    std::string s;
    Append(s, cp);
    EXPECT_EQ(EscapeControls(s) != s, want);
  };
  for (char32_t cp : unsafe) check(cp, true);
  for (char32_t cp : safe) check(cp, false);
}

TEST(Text, Width) {
  struct Case {
    const char* s;
    int w;
  } cases[] = {
      {"abc", 3},         {"Žížala", 6},  {"🐜", 2},    {"🪱", 2},
      {"🦔 Ježek", 8}, {"e\u0301", 1}, {"漢字", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(Width(c.s), c.w) << c.s;
}

TEST(Text, EscapeControlsKeepsTextAndNeutralisesEscapes) {
  EXPECT_EQ(EscapeControls("Jana 🐜"), "Jana 🐜");
  EXPECT_EQ(EscapeControls("a\x1b[2Jb\nc"), "a\\x1b[2Jb\\x0ac");
  EXPECT_EQ(EscapeControls("\xc2\x9b"
                           "31m"),
            "\\u009b31m");                         // C1 CSI
  EXPECT_EQ(EscapeControls("x\x9by"), "x\\x9by");  // a bare byte that is not UTF-8
}

// Invisible characters that reorder or hide text are shown too; visible neighbours are not.
TEST(Text, EscapeControlsShowsBidiAndZeroWidthCharacters) {
  const char32_t hidden[] = {0x061C, 0x200B, 0x200D, 0x200F, 0x202A,
                             0x202E, 0x2066, 0x2069, 0xFEFF};
  for (char32_t cp : hidden) {
    std::string s = "a";
    Append(s, cp);
    s += "b";
    char want[16];
    std::snprintf(want, sizeof want, "a\\u%04xb", static_cast<unsigned>(cp));
    EXPECT_EQ(EscapeControls(s), want);
  }
  const char32_t shown[] = {0x200A, 0x2010, 0x2029, 0x202F, 0x2065, 0x206A, 0xFEFE, 0xFF00};
  for (char32_t cp : shown) {
    std::string s;
    Append(s, cp);
    EXPECT_EQ(EscapeControls(s), s) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(EscapeControls("Ema \u202Enalam\u202C"), "Ema \\u202enalam\\u202c");
}

TEST(Text, DecodeReplacesBrokenSequences) {
  auto cps = Decode(
      "a\xe2\x82"
      "b\xf0\x9f\x90\x9c");
  ASSERT_EQ(cps.size(), 5u);
  EXPECT_EQ(cps[1], Replacement);
  EXPECT_EQ(cps[2], Replacement);
  EXPECT_EQ(cps[4], U'🐜');
  EXPECT_EQ(Valid("\xed\xa0\x80"), "\ufffd\ufffd\ufffd");  // a surrogate is not UTF-8
}

TEST(Text, MinSec) {
  const struct {
    std::int64_t in;
    const char* want;
  } cases[] = {{0, "0:00"},  {7, "0:07"},    {57, "0:57"},
               {60, "1:00"}, {750, "12:30"}, {6000, "100:00"}};
  for (const auto& c : cases) EXPECT_EQ(MinSec(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tmavina::text
