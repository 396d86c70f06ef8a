// The one-pass decoder against the tree decoder: whatever the flat one accepts must be exactly
// what the tree gives, and the lines that come by the thousand must not need the tree at all.
#include <gtest/gtest.h>

#include <random>

#include "proto/proto.h"
#include "tests/support/wrong_lines.h"

namespace tmavina::proto {
namespace {

// The record the tree gives, and that the flat decoder either gives the same or gives up.
void agree(std::string_view line) {
  auto tree = DecodeTree(line);
  auto flat = DecodeFlat(line);
  if (flat) {
    EXPECT_TRUE(tree) << "flat accepts what the tree rejects: " << line;
    if (tree) {
      EXPECT_EQ(*flat, *tree) << line;
    }
  }
  EXPECT_EQ(Decode(line), tree) << line;
  // The step reader takes a line only as Decode reads it.
  if (auto step = DecodeStep(line)) {
    ASSERT_TRUE(tree) << "the step reader accepts what the tree rejects: " << line;
    EXPECT_EQ(tree->T, kind::Step) << line;
    EXPECT_EQ(step->D, DirByKey(tree->D)) << line;
    EXPECT_NE(step->D, nullptr) << line;
    EXPECT_EQ(step->Seq, tree->Seq) << line;
  }
}

std::vector<std::string> everyKind() {
  const std::vector<PlayerInfo> players{
      {1, "Ann", "liska", true, 3, 1},
      {2, "Bob <&> \"x\"\\ \t\x01 Ž 🦔", "mys", false, 0, 1},
  };
  const std::vector<Position> pos{
      {1, 10, 20, 1, 3, true, 7}, {2, 0, 0, 1, 0, false, 0}, {3, -4, INT64_MAX, 3, 0, true, -1}};
  return {
      Encode({.T = kind::Hello, .Name = "Žížala  ", .Animal = "zizala", .Token = "0123abcd"}),
      Encode({.T = kind::Step, .D = "u", .Seq = 17}),
      Encode({.T = kind::Start}),
      Encode({.T = kind::Welcome, .ID = 4, .Host = true, .Room = "Třída 3.B"}),
      Encode({.T = kind::Lobby, .Room = "Třída", .Phase = phase::Lobby, .Players = players}),
      Encode({.T = kind::Start,
              .Phase = phase::Game,
              .Players = players,
              .W = 3,
              .H = 2,
              .Cells = {0, 1, 2, 3, 1, 0},
              .Pos = pos,
              .Meets = {{1, 2, 5}}}),
      Encode({.T = kind::Tick, .Pos = pos, .Ch = {{1, 2, Open}, {3, 4, Open}}}),
      Encode({.T = kind::Tick}),
      Encode({.T = kind::Text, .Text = "Krystal! Máš jich 3."}),
      Encode({.T = kind::Met, .Meets = {{2, 1, 0}}}),
      Encode({.T = kind::End, .Players = players, .Elapsed = 67}),
  };
}

TEST(Flat, TakesEveryMessageAsTheTreeDoes) {
  for (const std::string& line : everyKind()) {
    auto flat = DecodeFlat(line);
    ASSERT_TRUE(flat) << line;
    EXPECT_EQ(*flat, DecodeTree(line)) << line;
  }
  // Other writers' forms of the same things: spaces, any order, unknown keys of every kind,
  // escapes, nulls.
  for (const char* line : {
           " {\"seq\" : 7 , \"d\":\"u\",\"t\":\"step\"}\r\n\t",
           R"({"t":"hello","name":"\u017d\u00ed\u017eala \ud83e\udd94 \/\b\f\n\r\t\"\\ \u0000"})",
           R"({"x":{"a":[1,-2.5,0.0,true,false,null,"s",{"b":{}}],"c":[]},"t":"tick","pos":[]})",
           R"({"t":"tick","pos":[null,{"i":1,"zz":[{}],"q":-0}],"ch":null,"name":null})",
           R"({"t":"start","cells":"AQID","w":3,"h":1,"players":[{"id":1,"extra":"x"}]})",
           R"({"t":"step","seq":-9223372036854775808,"unknown":1,"unknown":"twice"})",
           R"({})",
           "{\"t\":\"msg\",\"text\":\"\x7f\xc2\x80\xf4\x8f\xbf\xbf\"}",
       }) {
    auto flat = DecodeFlat(line);
    EXPECT_TRUE(flat) << line;
    agree(line);
  }
}

// Steps as players send them are read by the step reader; whatever else looks like one is left
// to Decode.
TEST(Flat, StepsAsPlayersSendThemNeedNoMessage) {
  for (const Dir& d : Dirs) {
    for (std::int64_t seq : {std::int64_t{0}, std::int64_t{1}, std::int64_t{99},
                             std::int64_t{999'999'999'999'999'999}}) {
      const std::string line = "{\"t\":\"step\",\"d\":\"" + std::string(d.Key) +
                               "\",\"seq\":" + std::to_string(seq) + "}";
      auto step = DecodeStep(line);
      ASSERT_TRUE(step) << line;
      EXPECT_EQ(step->D, &d);
      EXPECT_EQ(step->Seq, seq);
      agree(line);
    }
  }
  EXPECT_TRUE(DecodeStep(Encode({.T = kind::Step, .D = "l", .Seq = 5})));
  for (const char* line : {
           R"({"t":"step","d":"r"})",  // no number: the writer leaves a zero out
           R"({"t":"step","d":"x","seq":1})",
           R"({"t":"step","d":"","seq":1})",
           R"({"t":"step","d":"uu","seq":1})",
           R"({"t":"step","d":"u","seq":01})",
           R"({"t":"step","d":"u","seq":-1})",
           R"({"t":"step","d":"u","seq":1.5})",
           R"({"t":"step","d":"u","seq":1e3})",
           R"({"t":"step","d":"u","seq":1000000000000000000})",
           R"({"t":"step","d":"u","seq":})",
           R"({"t":"step","d":"u","seq":"1"})",
           R"({"t":"step","d":"u","seq":1,"x":2})",
           R"({"t":"step","d":"u","seq":1} )",
           R"( {"t":"step","d":"u","seq":1})",
           R"({"t":"step","d":"u","seq":1}})",
           R"({"t":"step","d":"u","seq":1,"d":"l"})",
       }) {
    EXPECT_FALSE(DecodeStep(line)) << line;
    agree(line);
  }
}

TEST(Flat, NeverAcceptsWhatTheTreeRejects) {
  for (const char* line : {
           " ",
           "null",
           "{",
           "{}}",
           "{} {}",
           R"({"t":"step","seq":-9223372036854775809})",
           R"({"t":"step","seq":01})",
           R"({"t":"step","seq":-})",
           R"({"t":"step","seq":+1})",
           "{\"t\":\"hello\",\"name\":\"\xc0\x80\"}",
           "{\"t\":\"hello\",\"name\":\"\xed\xa0\x80\"}",
           "{\"t\":\"hello\",\"name\":\"a\nb\"}",
           "{\"t\":\"hello\",\"n\xff\":1}",
           R"({"t":"hello","name":"\ud800"})",
           R"({"t":"hello","name":"\udc00"})",
           R"({"t":"hello","name":"\ud800\u0041"})",
           R"({"t":"hello","name":"\x41"})",
           R"({"t":"hello","name":"\u12"})",
           R"({"t":"tick","pos":[1,]})",
           R"({"t":"tick","pos":[,]})",
           R"({"t":"tick",})",
           R"({"t":"tick" "pos":[]})",
           R"({t:"tick"})",
           R"({'t':'tick'})",
           R"({"t":"tick","x":1e400})",
           R"({"t":"tick","x":[1.]})",
           R"({"t":"tick","x":.5})",
           R"({"t":"tick","x":tru})",
           R"({"t":"tick","x":nul})",
           R"({"t":"tick","pos":[nul]})",
           R"({"t":"tick"}/*c*/)",
           "\xef\xbb\xbf{\"t\":\"tick\"}",
           "\xef\xbb{\"t\":\"tick\"}",
           // The tree keeps the last of duplicate keys; the flat decoder leaves them to it.
           R"({"t":"step","seq":"x","seq":2})",
           R"({"t":"step","seq":2,"seq":"x"})",
           R"({"t":"step","seq":1,"seq":null})",
           R"({"t":"step","seq":1,"seq":2})",
           R"({"t":"tick","pos":[{"x":1,"x":"a"}]})",
           R"({"t":"tick","pos":[{"x":"a","x":1}]})",
           R"({"t":"tick","pos":[{"x":1,"x":null}]})",
           R"({"t":"tick","ch":[{"c":1,"c":null}]})",
           R"({"t":"end","players":[{"name":"a","name":null}],"players":null})",
           R"({"\u0074":"step"})",
       }) {
    agree(line);
  }
  for (const char* line : support::WrongShapeLines) agree(line);
  // Every truncation of every kind, and every byte of them turned into a few others.
  std::mt19937 rng(7);
  for (const std::string& good : everyKind()) {
    for (std::size_t n = 0; n < good.size(); ++n) agree(std::string_view(good).substr(0, n));
    for (std::size_t i = 0; i < good.size(); ++i) {
      for (char c : {'"', ',', '}', '0', '9', '-', ' ', '\\', 'e', '.', '\0'}) {
        std::string bad = good;
        bad[i] = c;
        agree(bad);
      }
      std::string bad = good;
      bad[i] = static_cast<char>(rng());
      agree(bad);
    }
  }
}

}  // namespace
}  // namespace tmavina::proto
