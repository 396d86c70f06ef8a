/*
 * Fixes the exact JSON text of messages and room records, and reads it back into the same values.
 * Encode leaves out certain zero fields and Decode reads a missing field as zero; the round trips
 * hold only while both sides keep to that. Map cells travel inside the JSON as Base64 text.
 * Decoders return an empty optional for input of the wrong shape, so tests assert on the result
 * before looking inside.
 */
#include "proto/proto.h"
#include "tests/support/wrong_lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>

namespace tmavina::proto {
namespace {

// Keys match exactly, so a capital letter or a trailing space misses. A miss still yields a usable
// row, whereas DirByKey gives null.
TEST(Proto, AnimalByKeyFallsBackToTheFirstRow) {
  EXPECT_EQ(AnimalByKey("liska").Name, "Liška");
  EXPECT_EQ(AnimalByKey("jezek").Letters, "Jž");
  for (const char* key : {"", "LISKA", "kocka", "liska "}) {
    EXPECT_EQ(AnimalByKey(key).Key, "mravenec") << key;
  }
}

TEST(Proto, DirByKeyKnowsOnlyTheFourLetters) {
  ASSERT_NE(DirByKey("u"), nullptr);
  EXPECT_EQ(DirByKey("u")->DY, -1);
  EXPECT_EQ(DirByKey("r")->DX, 1);
  for (const char* key : {"U", "", "ud", "x", "up"}) EXPECT_EQ(DirByKey(key), nullptr) << key;
}

// Not every zero goes: a position keeps "s":0 and "o":false but drops a zero "q", a player keeps
// "online":false and "score":0, and a meeting keeps "at":0. On the message itself a zero id, a
// false host and empty lists vanish.
TEST(Proto, EncodeWritesKeysInOrderAndLeavesOutZeroFields) {
  struct Case {
    Msg m;
    std::string want;
  };
  Msg welcome{.T = "welcome", .ID = 3, .Room = "Třída"};
  Msg host = welcome;
  host.Host = true;
  Msg tick{.T = "tick"};
  tick.Pos = {{.ID = 1, .X = 5, .Y = 6, .Group = 1, .Score = 0, .Online = true, .Seq = 0},
              {.ID = 2, .X = 7, .Y = 8, .Group = 1, .Score = 2, .Online = false, .Seq = 9}};
  tick.Ch = {{.X = 5, .Y = 6, .C = Open}};
  Msg lobby{.T = "lobby", .Room = "R", .Phase = "lobby"};
  lobby.Players = {
      {.ID = 1, .Name = "Ája", .Animal = "mys", .Online = false, .Score = 0, .Group = 1}};
  Msg met{.T = "met"};
  met.Meets = {{.A = 2, .B = 1, .At = 0}};
  Msg hello{.T = "hello", .Name = "a<b>&c", .Animal = "mys", .Token = "00ff"};
  // Every number at its longest, in the records written straight into a buffer of their size.
  constexpr std::int64_t lo = INT64_MIN, hi = INT64_MAX;
  // Both ends are needed: the lowest number takes 20 characters with its sign, the highest 19.
  Msg extremes{.T = "tick"};
  extremes.Pos = {
      {.ID = lo, .X = lo, .Y = lo, .Group = lo, .Score = lo, .Online = false, .Seq = lo},
      {.ID = hi, .X = hi, .Y = hi, .Group = hi, .Score = hi, .Online = true, .Seq = hi}};
  extremes.Ch = {{.X = lo, .Y = hi, .C = 255}};
  extremes.Meets = {{.A = lo, .B = hi, .At = lo}};
  const std::string l = "-9223372036854775808", h = "9223372036854775807";
  Case cases[] = {
      {welcome, R"({"t":"welcome","id":3,"room":"Třída"})"},
      {host, R"({"t":"welcome","id":3,"host":true,"room":"Třída"})"},
      {Msg{.T = "tick"}, R"({"t":"tick"})"},
      {tick, R"({"t":"tick","pos":[{"i":1,"x":5,"y":6,"g":1,"s":0,"o":true},)"
             R"({"i":2,"x":7,"y":8,"g":1,"s":2,"o":false,"q":9}],"ch":[{"x":5,"y":6,"c":1}]})"},
      {lobby,
       R"({"t":"lobby","room":"R","phase":"lobby","players":[{"id":1,"name":"Ája","animal":"mys",)"
       R"("online":false,"score":0,"group":1}]})"},
      {met, R"({"t":"met","meets":[{"a":2,"b":1,"at":0}]})"},
      {hello, R"({"t":"hello","name":"a\u003cb\u003e\u0026c","animal":"mys","token":"00ff"})"},
      {Msg{.T = "end", .Elapsed = 0}, R"({"t":"end"})"},
      {Msg{.T = "step", .D = "l", .Seq = 4}, R"({"t":"step","d":"l","seq":4})"},
      {extremes, R"({"t":"tick","pos":[{"i":)" + l + R"(,"x":)" + l + R"(,"y":)" + l + R"(,"g":)" +
                     l + R"(,"s":)" + l + R"(,"o":false,"q":)" + l + R"(},{"i":)" + h + R"(,"x":)" +
                     h + R"(,"y":)" + h + R"(,"g":)" + h + R"(,"s":)" + h + R"(,"o":true,"q":)" +
                     h + R"(}],"ch":[{"x":)" + l + R"(,"y":)" + h + R"(,"c":255}],"meets":[{"a":)" +
                     l + R"(,"b":)" + h + R"(,"at":)" + l + "}]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.m), c.want);
    EXPECT_EQ(EncodeLine(c.m), c.want + "\n");
    auto back = Decode(c.want);
    ASSERT_TRUE(back) << c.want;
    EXPECT_EQ(*back, c.m) << c.want;
  }
  // A tick written straight from its records is the same line.
  for (const Msg& t : {Msg{.T = "tick"}, tick, extremes, Msg{.T = "tick", .Pos = tick.Pos},
                       Msg{.T = "tick", .Ch = extremes.Ch}}) {
    // EncodeTickLine takes positions and changed cells only, so the message is rebuilt without the
    // meetings that extremes carries. The rows with just one of the two lists check that the other
    // key and its comma disappear.
    EXPECT_EQ(EncodeTickLine(t.Pos, t.Ch), EncodeLine(Msg{.T = "tick", .Pos = t.Pos, .Ch = t.Ch}));
  }
}

TEST(Proto, EncodeKeepsStringsValidJson) {
  Msg m{.T = "msg", .Text = std::string("a\"\\\n\x01\xff z\u2028")};
  std::string line = Encode(m);
  // The byte 0xff is not valid UTF-8 and is written as U+FFFD, the three bytes EF BF BD. That loss
  // is one-way, so the decoded text is compared with a literal and not with m.Text.
  EXPECT_EQ(line, R"({"t":"msg","text":"a\"\\\n\u0001)"
                  "\xEF\xBF\xBD"
                  R"( z\u2028"})");
  // A line break ends a message, so one inside a text must be escaped.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  auto back = Decode(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text, "a\"\\\n\x01\ufffd z\u2028");
}

TEST(Proto, LargestMapRoundTripsWithinTheClientLimit) {
  Msg m{.T = "start", .Phase = "game", .W = 240, .H = 120};
  std::mt19937 rng(7);
  // 28800 cells, three to every four characters, make 38400 characters of Base64.
  m.Cells.resize(240 * 120);
  for (auto& c : m.Cells) c = static_cast<Cell>(rng() % 4);
  for (int i = 1; i <= 256; ++i) {
    m.Players.push_back({.ID = i,
                         .Name = "Hráč s dlouhým j",
                         .Animal = "krecek",
                         .Online = true,
                         .Score = 99,
                         .Group = i});
    m.Pos.push_back(
        {.ID = i, .X = 239, .Y = 119, .Group = i, .Score = 99, .Online = true, .Seq = 1000});
  }
  std::string line = Encode(m);
  // The one added is the line break, which Encode leaves off.
  EXPECT_LT(line.size() + 1, ClientLineMax);
  auto back = Decode(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

// {1, 2} is 00000001 00000010, cut into sixes as 000000 010000 0010 and filled up with two zero
// bits: 0, 16, 8, or "AQI" and one "=" of padding.
TEST(Proto, Base64) {
  struct Case {
    std::vector<Cell> bytes;
    std::string text;
  } cases[] = {{{}, ""},
               {{0}, "AA=="},
               {{1, 2}, "AQI="},
               {{3, 2, 1}, "AwIB"},
               {{255, 254, 253, 0}, "//79AA=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
  // "AB==" is refused because B leaves a set bit beyond the one whole byte, so {0} has "AA==" as
  // its only spelling. Padding may stand only at the end, and "-" and "_" belong to the URL
  // alphabet.
  for (const char* bad : {"A", "AA=", "A===", "AB==", "AQ!=", "AQI=AQI=", "AA-_"}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
}

TEST(Proto, DecodeReadsAnyOrderIgnoresUnknownAndTreatsMissingAsZero) {
  auto m = Decode(R"({"seq":7,"extra":{"x":[1,2]},"d":"u","t":"step"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->T, "step");
  EXPECT_EQ(m->D, "u");
  EXPECT_EQ(m->Seq, 7);
  auto tick = Decode(R"({"t":"tick","pos":[{"i":4,"x":1,"y":2,"g":4,"s":0,"o":true}]})");
  ASSERT_TRUE(tick);
  ASSERT_EQ(tick->Pos.size(), 1u);
  EXPECT_EQ(tick->Pos[0].Seq, 0);  // "q" missing
  EXPECT_TRUE(tick->Ch.empty());
  // An unknown kind is no decoding error; the caller gets it and must sort it out by T.
  auto unknown = Decode(R"({"t":"dance","name":"x"})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->T, "dance");
  auto room = Decode(R"({"t":"start","cells":"AQID","w":3,"h":1})");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->Cells, (std::vector<Cell>{1, 2, 3}));
  EXPECT_TRUE(Decode(R"({"t":"tick","ch":null,"name":null})"));
}

TEST(Proto, DecodeDropsLinesOfTheWrongShape) {
  for (const char* line : support::WrongShapeLines) {
    EXPECT_FALSE(Decode(line)) << line;
  }
  // Read through a double, this number would round up to 2^63 and no longer fit.
  auto big = Decode(R"({"t":"step","seq":9223372036854775807})");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Seq, INT64_MAX);
  auto negative = Decode(R"({"t":"step","seq":-3})");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->Seq, -3);
}

TEST(Proto, RoomInfo) {
  RoomInfo r{
      .Name = "Třída <3>", .Port = 4747, .Players = 2, .Phase = "game", .Addr = "10.0.0.1:4747"};
  std::string data = EncodeRoom(r);
  EXPECT_EQ(data, R"({"name":"Třída \u003c3\u003e","port":4747,"players":2,"phase":"game"})");
  auto back = DecodeRoom(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name, r.Name);
  EXPECT_EQ(back->Port, 4747);
  EXPECT_EQ(back->Players, 2);
  EXPECT_EQ(back->Phase, "game");
  // The address is not part of the record's text, so it comes back empty although r had one.
  EXPECT_EQ(back->Addr, "");
  auto empty = DecodeRoom("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, RoomInfo{});
  EXPECT_FALSE(DecodeRoom("[]"));
  EXPECT_FALSE(DecodeRoom(R"({"port":"4747"})"));
}

}  // namespace
}  // namespace tmavina::proto
