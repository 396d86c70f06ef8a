// The guide's overview on an in-memory screen, fed a room copy and a recording made by hand:
// following a round, the map's scales and modes, the panel, the end table, the keys and the
// replay.
#include "cmd/tmavina/ui/overview.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "term/memory_screen.h"
#include "tests/cmd/ui_support.h"

namespace tmavina::ui {
namespace {

using proto::Cell;
using proto::PlayerInfo;
using proto::Position;
using Event = server::Recording::Event;

// Appends one tick to r: the positions of its first players (IDs and infos taken from infos as
// they come), and what else the tick brought.
void addTick(server::Recording& r, const std::vector<PlayerInfo>& infos,
             const std::vector<std::pair<int, int>>& xy, const std::vector<proto::Change>& ch = {},
             const std::vector<Event>& ev = {}, const std::vector<proto::Meet>& meets = {}) {
  while (r.IDs.size() < xy.size()) {
    r.IDs.push_back(infos[r.IDs.size()].ID);
    r.Infos.push_back(infos[r.Infos.size()]);
  }
  for (auto [x, y] : xy) {
    r.XY.push_back(static_cast<std::int16_t>(x));
    r.XY.push_back(static_cast<std::int16_t>(y));
  }
  r.Changes.insert(r.Changes.end(), ch.begin(), ch.end());
  r.Events.insert(r.Events.end(), ev.begin(), ev.end());
  r.Meets.insert(r.Meets.end(), meets.begin(), meets.end());
  r.Ticks.push_back({.Players = static_cast<std::uint32_t>(xy.size()),
                     .XY = r.XY.size(),
                     .Changes = static_cast<std::uint32_t>(r.Changes.size()),
                     .Events = static_cast<std::uint32_t>(r.Events.size()),
                     .Meets = static_cast<std::uint32_t>(r.Meets.size())});
}

TEST(Track, FollowsTheTicksAndLightsADiscAroundEveryPosition) {
  server::Recording r{.Round = 3, .W = 20, .H = 12, .Start = std::vector<Cell>(240, proto::Soil)};
  std::vector<PlayerInfo> infos = SomePlayers(2);
  addTick(r, infos, {{5, 5}, {15, 6}}, {{6, 5, proto::Open}});
  addTick(r, infos, {{6, 5}, {15, 6}}, {{7, 5, proto::Open}, {99, 5, proto::Open}},
          {{.Player = 1, .Group = 1, .Score = 2, .Online = true}}, {{.A = 1, .B = 2, .At = 0}});

  track all;
  all.follow(r);
  EXPECT_EQ(all.ticks, 2u);
  EXPECT_EQ(all.map.At(6, 5), proto::Open);
  EXPECT_EQ(all.map.At(7, 5), proto::Open);
  EXPECT_EQ(all.map.At(8, 5), proto::Soil);
  EXPECT_EQ(all.meets, 1u);
  ASSERT_EQ(all.pos.size(), 2u);
  EXPECT_EQ(all.pos[0], (Position{.ID = 1, .X = 6, .Y = 5, .Group = 1, .Online = true}));
  EXPECT_EQ(all.pos[1],
            (Position{.ID = 2, .X = 15, .Y = 6, .Group = 1, .Score = 2, .Online = true}));
  EXPECT_EQ(all.infos[1].Score, 2);

  // Every position a tick placed somebody on lights the player's sight disc, and lit stays lit.
  game::Grid lit;
  lit.Reset(20, 12, r.Start);
  for (auto [x, y] : {std::pair{5, 5}, {15, 6}, {6, 5}}) lit.Reveal(x, y);
  EXPECT_EQ(all.map.Seen, lit.Seen);

  // Tick by tick comes to the same, and the first tick alone is the round as it was then.
  track steps;
  steps.advance(r, 1);
  EXPECT_EQ(steps.pos[0].X, 5);
  EXPECT_EQ(steps.map.At(7, 5), proto::Soil);
  EXPECT_EQ(steps.infos[1].Score, 0);
  EXPECT_EQ(steps.meets, 0u);
  steps.advance(r, 99);
  EXPECT_EQ(steps.map.Cells, all.map.Cells);
  EXPECT_EQ(steps.map.Seen, all.map.Seen);
  EXPECT_EQ(steps.pos, all.pos);

  // Another round starts from its own map.
  server::Recording next{
      .Round = 4, .W = 20, .H = 12, .Start = std::vector<Cell>(240, proto::Rock)};
  all.follow(next);
  EXPECT_EQ(all.ticks, 0u);
  EXPECT_EQ(all.map.At(6, 5), proto::Rock);
  EXPECT_FALSE(all.map.IsSeen(15, 6));
  EXPECT_TRUE(all.pos.empty());
}

class Overview : public ::testing::Test {
 protected:
  std::unique_ptr<term::MemoryScreen> scr;
  std::unique_ptr<overview> o;
  server::Look look{.Phase = proto::phase::Lobby};
  server::Recording source;  // the round as the room recorded it; watch hands it over whole
  std::int64_t clock = 50'000;
  int starts = 0;
  std::pair<std::string, std::uint64_t> log{"Server běží.", 1};

  void SetUp() override { make(80, 24); }
  void make(int w, int h, std::vector<std::string> addrs = {"192.168.1.10"}) {
    scr = std::make_unique<term::MemoryScreen>(w, h);
    o = std::make_unique<overview>(*scr, false, "Třída 4.B", std::move(addrs));
    o->watch = [this](server::Recording& into) {
      into = source;
      return look;
    };
    o->start = [this] { ++starts; };
    o->lastLog = [this] { return log; };
    o->millis = [this] { return clock; };
  }
  void frame() {
    o->refresh();
    o->draw();
  }
  std::string row(int y) const { return scr->Row(y); }
  // A new running round on a w × h map of fill, with n players in the room.
  void round(std::int64_t w, std::int64_t h, Cell fill, int n = 2) {
    source = {.Round = source.Round + 1, .W = w, .H = h};
    source.Start.assign(static_cast<std::size_t>(w * h), fill);
    look = {.Phase = proto::phase::Game, .Seconds = 12, .Players = SomePlayers(n)};
  }
  void set(std::int64_t x, std::int64_t y, Cell c) { source.Start[x + y * source.W] = c; }
  // The players at these places now: in the room's copy and as one more recorded tick.
  void place(const std::vector<Position>& pos) {
    look.Pos = pos;
    std::vector<std::pair<int, int>> xy;
    std::vector<PlayerInfo> infos;
    for (const Position& p : pos) {
      xy.push_back({static_cast<int>(p.X), static_cast<int>(p.Y)});
      infos.push_back(
          {.ID = p.ID, .Animal = AnimalKeys[(p.ID - 1) % 8], .Online = p.Online, .Group = p.Group});
    }
    addTick(source, infos, xy);
  }
  void press(char32_t ch) { EXPECT_TRUE(o->key(Rune(ch))); }
  term::Style at(int x, int y) const { return scr->StyleAt(x, y); }
};

constexpr term::Color crystalDim = term::Rgb(0x2d9bb4), soilColor = styleSoil.Bg,
                      openColor = styleOpen.Bg, rockColor = styleRock.Fg,
                      unseenColor = styleUnseen.Bg;

TEST_F(Overview, AMapThatFitsIsDrawnCellForCellAsTheGameDrawsIt) {
  round(10, 5, proto::Rock);
  set(3, 2, proto::Crystal);
  set(4, 2, proto::Open);
  place({{.ID = 1, .X = 5, .Y = 1, .Group = 1, .Online = true},
         {.ID = 2, .X = 9, .Y = 4, .Group = 1, .Online = false}});
  press(U'm');  // the whole map: what is drawn does not hang on what was seen
  frame();
  // The area is 80 × 20 from row 2: the map's 20 × 5 columns from (30, 9).
  EXPECT_EQ(scr->At(30, 9), U'▓');
  EXPECT_EQ(at(30, 9), styleRock);
  EXPECT_EQ(scr->At(29, 9), U' ') << "left of the map";
  EXPECT_EQ(at(29, 9), styleNormal);
  EXPECT_EQ(scr->At(36, 11), U'◆');
  EXPECT_EQ(at(36, 11), (term::Style{crystalDim, styleCrystal.Bg, false})) << "dimmer than players";
  EXPECT_EQ(at(38, 11), styleOpen);
  // Players are their group's letter, bold in its colour on open ground; offline ones grey.
  EXPECT_EQ(ColumnOf(*scr, 10, "A "), 40);
  EXPECT_EQ(at(40, 10), (term::Style{term::Rgb(groupColor(1)), openColor, true}));
  EXPECT_EQ(ColumnOf(*scr, 13, "A "), 48);
  EXPECT_EQ(at(48, 13), (term::Style{styleHint.Fg, openColor, false}));
}

TEST_F(Overview, AMapTooWideForTwoColumnsGetsHalfACharacterPerCell) {
  round(60, 30, proto::Rock);
  set(7, 4, proto::Crystal);
  set(7, 5, proto::Open);
  place({{.ID = 1, .X = 20, .Y = 9, .Group = 2, .Online = true}});
  press(U'm');
  frame();
  // 60 columns and 15 rows, from (10, 4): cell (x, y) is the upper (even y) or lower half of
  // (10 + x, 4 + y / 2).
  EXPECT_EQ(scr->At(17, 6), U'◆') << "a crystal is a whole character, on the other half";
  EXPECT_EQ(at(17, 6), (term::Style{crystalDim, openColor, false}));
  EXPECT_EQ(at(10, 4), (term::Style{rockColor, rockColor, false}));
  EXPECT_EQ(at(69, 18), (term::Style{rockColor, rockColor, false})) << "the last cell";
  EXPECT_EQ(scr->At(70, 18), U' ');
  EXPECT_EQ(scr->At(10, 19), U' ') << "no row below the map";
  EXPECT_EQ(scr->At(30, 8), U'A');
  EXPECT_EQ(at(30, 8), (term::Style{term::Rgb(groupColor(2)), openColor, true}));
}

TEST_F(Overview, ABiggerMapShowsTheMostImportantCellOfEachBlock) {
  round(160, 80, proto::Rock);
  // 80 columns of 40 halves at 80 × 24: each half stands for 2 × 2 cells, from (0, 2). The
  // blocks of halves 2 and 3 make screen row 3.
  struct Case {
    std::vector<Cell> cells;  // of the upper block, the rest rock
    bool player;
    term::Color want;
  } cases[] = {
      {{proto::Rock}, false, rockColor},
      {{proto::Soil}, false, soilColor},
      {{proto::Soil, proto::Open}, false, openColor},
      {{proto::Open, proto::Crystal, proto::Soil}, false, crystalDim},
      {{proto::Crystal, proto::Open}, true, term::Rgb(groupColor(3))},
  };
  std::vector<Position> pos;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    std::int64_t x = 20 + 4 * static_cast<std::int64_t>(k);
    for (std::size_t c = 0; c < cases[k].cells.size(); ++c) {
      set(x + c % 2, 4 + c / 2, cases[k].cells[c]);
    }
    if (cases[k].player) pos.push_back({.ID = 3, .X = x + 1, .Y = 5, .Group = 3, .Online = true});
  }
  set(21, 7, proto::Soil);  // the lower block under the first case
  place(pos);
  press(U'm');
  frame();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    int x = 10 + 2 * static_cast<int>(k);
    char32_t want = cases[k].player ? U'A' : cases[k].want == crystalDim ? U'◆' : U'▀';
    EXPECT_EQ(scr->At(x, 3), want) << k;
    EXPECT_EQ(at(x, 3).Fg, cases[k].want) << k;
  }
  EXPECT_EQ(at(10, 3).Bg, soilColor) << "the lower block has one soil cell";
  EXPECT_EQ(at(12, 3).Bg, rockColor);

  // A wide map keeps its proportions: 240 × 60 in 80 columns is 20 halves, 10 rows, centred.
  round(240, 60, proto::Soil);
  frame();
  EXPECT_EQ(scr->At(0, 6), U' ');
  EXPECT_EQ(scr->At(0, 7), U'▀');
  EXPECT_EQ(scr->At(79, 16), U'▀');
  EXPECT_EQ(scr->At(0, 17), U' ');
}

TEST_F(Overview, OnlyWhatPlayersHaveSeenUnlessTheWholeMapIsAskedFor) {
  round(60, 30, proto::Soil);
  set(12, 10, proto::Crystal);  // two cells from the player: seen
  set(7, 10, proto::Crystal);   // seen from where the player stood a tick earlier
  set(50, 20, proto::Crystal);  // far from everybody
  place({{.ID = 1, .X = 10, .Y = 10, .Group = 1, .Online = true}});
  place({{.ID = 1, .X = 13, .Y = 10, .Group = 1, .Online = true}});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "mapa: odkrytá"), 66);
  EXPECT_EQ(scr->At(23, 9), U'A') << "players always show";
  EXPECT_EQ(at(22, 9).Fg, crystalDim);
  EXPECT_EQ(at(17, 9).Fg, crystalDim);
  EXPECT_EQ(at(60, 14).Fg, unseenColor) << "an unseen crystal is not given away";
  EXPECT_EQ(at(50, 6).Bg, unseenColor);

  press(U'M');
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "mapa: celá"), 69);
  EXPECT_EQ(at(60, 14).Fg, crystalDim);
  EXPECT_EQ(at(50, 6).Bg, soilColor);

  press(U'm');
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "mapa: odkrytá"), 66);
  EXPECT_EQ(at(60, 14).Fg, unseenColor);
}

// The first n code points of s.
std::string prefix(std::string_view s, int n) {
  auto cps = text::Decode(s);
  cps.resize(std::min(cps.size(), static_cast<std::size_t>(std::max(n, 0))));
  return text::Encode(cps);
}

TEST_F(Overview, SmallTerminalsKeepTheirTopAndBottomRows) {
  struct Size {
    int w, h;
  } sizes[] = {{12, 4}, {40, 10}, {90, 12}, {91, 7}};
  for (Size z : sizes) {
    for (const char* phase : {proto::phase::Lobby, proto::phase::Game, proto::phase::End}) {
      SCOPED_TRACE(std::to_string(z.w) + "×" + std::to_string(z.h) + " " + phase);
      make(z.w, z.h);
      round(160, 80, proto::Soil, 40);
      look.Phase = phase;
      std::vector<Position> pos;
      for (int i = 1; i <= 40; ++i) {
        pos.push_back({.ID = i, .X = 4 * i - 1, .Y = 79, .Group = i % 3, .Online = true});
      }
      place(pos);
      for (int i = 1; i < 40; ++i) look.Meets.push_back({.A = i, .B = i + 1, .At = i});
      frame();
      EXPECT_EQ(prefix(row(0), 8), prefix(" TMAVINA", z.w));
      std::string at = z.w > 80 ? " " : "";
      EXPECT_EQ(prefix(row(z.h - 1), z.w), prefix(at + helpKeys + std::string(z.w, ' '), z.w));
      std::string log = " " + clip("Server běží.", static_cast<std::size_t>(z.w - 2));
      EXPECT_EQ(prefix(row(z.h - 2), z.w), prefix(log + std::string(z.w, ' '), z.w))
          << "nothing of the panel or the map runs into the log row";
    }
  }
  make(1, 1);
  frame();
  EXPECT_EQ(scr->At(0, 0), U'E') << "the keys row is the only one";
}

TEST_F(Overview, TheTopRowsSayPhaseTimeOnlineAndWhereToConnect) {
  struct Case {
    const char* phase;
    std::int64_t seconds;
    const char* want;
  } cases[] = {
      {proto::phase::Lobby, 0, "čekárna"},
      {proto::phase::Game, 75, "kolo běží 1:15"},
      {proto::phase::Game, 605, "kolo běží 10:05"},
      {proto::phase::End, 187, "konec kola"},
  };
  for (const Case& c : cases) {
    round(10, 5, proto::Soil, 3);
    look.Phase = c.phase;
    look.Seconds = c.seconds;
    look.Players[1].Online = false;
    frame();
    std::string want =
        std::string(" TMAVINA – přehled  Třída 4.B  ·  ") + c.want + "  ·  online: 2";
    EXPECT_EQ(row(0).substr(0, want.size()), want);
    EXPECT_EQ(at(79, 0), styleTitle) << "the band goes across";
  }
  EXPECT_EQ(ColumnOf(*scr, 1, "Adresa pro hráče: 192.168.1.10"), 1);
  EXPECT_EQ(at(1, 1), styleHint);
  EXPECT_EQ(row(23), helpKeys) << "the keys fit 80 columns";

  make(80, 24, {"192.168.1.10", "10.0.0.7"});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "Adresa pro hráče: 192.168.1.10 · 10.0.0.7"), 1);
  make(80, 24, {});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "Adresa pro hráče: jen tento počítač"), 1);

  // A long room name gives way to the phase and the count.
  make(80, 24);
  o = std::make_unique<overview>(*scr, false, std::string(100, 'x'), std::vector<std::string>{});
  o->watch = [this](server::Recording&) { return look; };
  frame();
  EXPECT_NE(row(0).find("x…  ·  konec kola  ·  online: 2"), std::string::npos) << row(0);
}

TEST_F(Overview, GroupsLargestFirstWithTheirFirstMembers) {
  make(120, 40);
  round(60, 30, proto::Soil, 20);
  std::vector<Position> pos;
  auto in = [&](std::int64_t id, std::int64_t group, bool online = true) {
    pos.push_back({.ID = id, .X = id, .Y = 3, .Group = group, .Online = online});
  };
  in(1, 1);
  in(2, 1, false);  // offline: not counted
  look.Players[1].Online = false;
  in(3, 3);
  in(4, 3);
  in(5, 5);
  in(6, 5);
  for (int id = 8; id <= 10; ++id) in(id, 8);
  for (int id = 11; id <= 20; ++id) in(id, 12);
  place(pos);
  frame();
  // The panel's text starts at column 92.
  EXPECT_EQ(ColumnOf(*scr, 2, "SKUPINY  5"), 92);
  // Letters in the order of the group numbers, as many names as fit.
  EXPECT_EQ(ColumnOf(*scr, 3, "E 10 Hráč 11, Hráč 12 +8 "), 92) << row(3);
  EXPECT_EQ(ColumnOf(*scr, 4, "D 3 Hráč 8, Hráč 9, Hráč 10 "), 92) << row(4);
  EXPECT_EQ(ColumnOf(*scr, 5, "B 2 Hráč 3, Hráč 4 "), 92) << row(5);
  EXPECT_EQ(ColumnOf(*scr, 6, "C 2 Hráč 5, Hráč 6 "), 92) << row(6);
  EXPECT_EQ(ColumnOf(*scr, 7, "A 1 Hráč 1 "), 92) << row(7);
  EXPECT_EQ(at(92, 3), styleNormal.Foreground(term::Rgb(groupColor(12))).WithBold());
  EXPECT_EQ(at(92, 7).Fg, term::Rgb(groupColor(1)));
  int gone = RowOf(*scr, "ODPOJENÍ  1");
  EXPECT_GT(gone, 8);
  EXPECT_EQ(ColumnOf(*scr, gone + 1, "Hráč 2 "), 92);
  EXPECT_EQ(scr->At(90, 10), U'│');

  // Meetings newest first, each with its time in the round.
  look.Meets = {{.A = 3, .B = 4, .At = 5}, {.A = 8, .B = 9, .At = 65}};
  frame();
  int y = RowOf(*scr, "SETKÁNÍ  2");
  ASSERT_GT(y, 7);
  EXPECT_EQ(ColumnOf(*scr, y + 1, "1:05  Hráč 8 + Hráč 9"), 92);
  EXPECT_EQ(ColumnOf(*scr, y + 2, "0:05  Hráč 3 + Hráč 4"), 92);

  // The five best diggers.
  look.Players[6].Score = 9;
  look.Players[2].Score = 4;
  frame();
  y = RowOf(*scr, "KRYSTALY");
  ASSERT_GT(y, 0);
  EXPECT_EQ(ColumnOf(*scr, y + 1, "Li Hráč 7"), 92);
  EXPECT_EQ(ColumnOf(*scr, y + 1, "◆ 9"), 116);
  EXPECT_EQ(ColumnOf(*scr, y + 2, "Jz Hráč 3"), 92);
  EXPECT_EQ(ColumnOf(*scr, y + 3, "Mr Hráč 1"), 92) << "equal scores in ID order";
  EXPECT_EQ(RowOf(*scr, "Kř Hráč 6"), -1) << "only five";
}

TEST_F(Overview, GroupLettersFollowTheGroupsOnTheMapAndInThePanel) {
  make(120, 40);
  round(60, 30, proto::Open, 6);
  // The map's 60 × 30 cells in half characters from (15, 12): player i stands at (4i, 10),
  // drawn at (15 + 4i, 17).
  struct Step {
    const char* what;
    std::vector<std::int64_t> groups;  // of players 1, 2, …; negative: offline
    const char* letters;               // on the map, player by player
    std::vector<std::string> panel;    // the group rows
    const char* gone;                  // the row under ODPOJENÍ
  } steps[] = {
      {"a round starts",
       {1, 2, 3, 4, 5},
       "ABCDE",
       {"A 1 Hráč 1 ", "B 1 Hráč 2 ", "C 1 Hráč 3 ", "D 1 Hráč 4 ", "E 1 Hráč 5 "},
       "Nikdo."},
      {"2 joins 1",
       {1, 1, 3, 4, 5},
       "AACDE",
       {"A 2 Hráč 1, Hráč 2 ", "C 1 Hráč 3 ", "D 1 Hráč 4 ", "E 1 Hráč 5 "},
       "Nikdo."},
      {"a latecomer gets a new letter",
       {1, 1, 3, 4, 5, 6},
       "AACDEF",
       {"A 2 Hráč 1, Hráč 2 ", "C 1 Hráč 3 ", "F 1 Hráč 6 "},
       "Nikdo."},
      {"the group of 3 keeps its number",
       {3, 3, 3, 4, 5, 6},
       "CCCDEF",
       {"C 3 Hráč 1, Hráč 2, Hráč 3 ", "D 1 Hráč 4 "},
       "Nikdo."},
      {"4 drops out",
       {3, 3, 3, -4, 5, 6},
       "CCCDEF",
       {"C 3 Hráč 1, Hráč 2, Hráč 3 ", "E 1 Hráč 5 "},
       "Hráč 4 "},
      {"6 too, newest first", {3, 3, 3, -4, 5, -6}, "CCCDEF", {"E 1 Hráč 5 "}, "Hráč 6, Hráč 4 "},
      {"4 is back", {3, 3, 3, 4, 5, -6}, "CCCDEF", {"D 1 Hráč 4 "}, "Hráč 6 "},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    std::vector<Position> pos;
    for (std::size_t i = 0; i < st.groups.size(); ++i) {
      std::int64_t id = static_cast<std::int64_t>(i) + 1, g = st.groups[i];
      pos.push_back({.ID = id, .X = 4 * id, .Y = 10, .Group = g < 0 ? -g : g, .Online = g > 0});
      look.Players[i].Online = g > 0;
    }
    place(pos);
    frame();
    for (std::size_t i = 0; i < st.groups.size(); ++i) {
      int x = 15 + 4 * (static_cast<int>(i) + 1);
      EXPECT_EQ(scr->At(x, 17), static_cast<char32_t>(st.letters[i])) << "player " << i + 1;
      term::Color c = st.groups[i] > 0 ? term::Rgb(groupColor(st.groups[i])) : styleHint.Fg;
      EXPECT_EQ(at(x, 17).Fg, c) << "player " << i + 1;
    }
    for (const std::string& r : st.panel) EXPECT_GE(RowOf(*scr, r), 3) << r;
    int y = RowOf(*scr, "ODPOJENÍ");
    ASSERT_GT(y, 3);
    EXPECT_EQ(ColumnOf(*scr, y + 1, st.gone), 92) << row(y + 1);
  }

  // A new round gives its letters from A again.
  round(60, 30, proto::Open, 2);
  place({{.ID = 1, .X = 4, .Y = 10, .Group = 2, .Online = true},
         {.ID = 2, .X = 8, .Y = 10, .Group = 2, .Online = true}});
  frame();
  EXPECT_EQ(scr->At(19, 17), U'A');
  EXPECT_GE(RowOf(*scr, "A 2 Hráč 1, Hráč 2 "), 3);

  // More offline than the row holds: the newest, then how many more.
  round(60, 30, proto::Open, 20);
  for (int i = 0; i < 10; ++i) look.Players[i].Online = false;
  frame();
  for (int i = 10; i < 20; ++i) look.Players[i].Online = false;
  frame();
  int y = RowOf(*scr, "ODPOJENÍ  20");
  ASSERT_GT(y, 3);
  EXPECT_EQ(ColumnOf(*scr, y + 1, "Hráč 11, Hráč 12 +18 "), 92) << row(y + 1);
}

TEST(GroupLetters, RunOnToDigitsAndGiveBackWhatIsGoneOnlyAtTheEnd) {
  groupLetters l;
  std::vector<Position> pos;
  for (int g = 1; g <= 62; ++g) pos.push_back({.ID = g, .Group = g});
  l.follow(1, pos);
  EXPECT_EQ(l.letter(1), 'A');
  EXPECT_EQ(l.letter(27), 'a');
  EXPECT_EQ(l.letter(53), '0');
  EXPECT_EQ(l.letter(62), '9');
  // Group 2 is gone; a newcomer takes its letter, since none is left unused. One more has none.
  pos.erase(pos.begin() + 1);
  pos.push_back({.ID = 63, .Group = 63});
  pos.push_back({.ID = 64, .Group = 64});
  l.follow(1, pos);
  EXPECT_EQ(l.letter(63), 'B');
  EXPECT_EQ(l.letter(64), '#');
  EXPECT_EQ(l.letter(1), 'A');
}

TEST_F(Overview, TheEndOfARoundListsEverybodysCrystals) {
  round(60, 30, proto::Soil, 3);
  look.Phase = proto::phase::End;
  look.Seconds = 187;
  look.Players[1].Score = 5;
  look.Players[2].Score = 2;
  frame();
  int y = RowOf(*scr, "Všichni se našli za 3:07!");
  ASSERT_GE(y, 2);
  // Names padded to 16, as on the players' end box.
  const std::string gap(10, ' ');
  int best = RowOf(*scr, "Žž Hráč 2" + gap + " ◆ 5");
  EXPECT_GT(best, y);
  EXPECT_EQ(RowOf(*scr, "Jz Hráč 3" + gap + " ◆ 2"), best + 1);
  EXPECT_EQ(RowOf(*scr, "Mr Hráč 1" + gap + " ◆ 0"), best + 2);
  EXPECT_EQ(at(ColumnOf(*scr, y, "Všichni"), y).Bg, styleHighlight.Bg);

  // More players than the box holds: the last row counts the rest.
  round(60, 30, proto::Soil, 40);
  look.Phase = proto::phase::End;
  frame();
  EXPECT_GE(RowOf(*scr, "… a další 27"), 2) << "20 rows of area hold a box of 13 players";
}

TEST_F(Overview, TheLobbyListsThePlayers) {
  look.Players = SomePlayers(3);
  look.Players[2].Online = false;
  frame();
  // Below the address (rows 3 to 7).
  EXPECT_EQ(RowOf(*scr, "V místnosti jsou:"), 9);
  // Three columns of 24 in 80, from column 4.
  EXPECT_EQ(ColumnOf(*scr, 11, "Mr Hráč 1"), 4);
  EXPECT_EQ(ColumnOf(*scr, 11, "Žž Hráč 2"), 28);
  EXPECT_EQ(ColumnOf(*scr, 11, "Jz Hráč 3"), 52);
  EXPECT_EQ(at(4, 11), styleNormal);
  EXPECT_EQ(at(52, 11), styleHint) << "offline in grey";

  look.Players = SomePlayers(100);
  frame();
  EXPECT_EQ(RowOf(*scr, "Hráč 1 "), 11);
  // Rows 11 to 19 hold 27 places; the last one counts who is left.
  EXPECT_EQ(ColumnOf(*scr, 19, "… a další 74"), 52);
  EXPECT_EQ(RowOf(*scr, "Až budou všichni tady, zmáčkni Enter."), 21);
}

TEST_F(Overview, TheLobbyShowsWherePlayersConnectLargeAndBright) {
  struct Case {
    std::vector<std::string> addrs;
    int w, h;
    std::vector<std::pair<int, std::string>> rows;  // row, text centred in the map area
  } cases[] = {
      // Big dots, three rows of half blocks an address.
      {{"1.0"},
       80,
       24,
       {{3, "Adresa pro hráče:"},
        {5, "▄█    █▀█"},
        {6, " █    █ █"},
        {7, "▀▀▀ ▀ ▀▀▀"},
        {9, "V místnosti jsou:"}}},
      {{"1.0", "2"},
       120,
       40,
       {{3, "Adresa pro hráče:"},
        {7, "▀▀▀ ▀ ▀▀▀"},
        {9, "▀▀█"},
        {10, "█▀▀"},
        {11, "▀▀▀"},
        {13, "V místnosti jsou:"}}},
      // Two on a low screen, or what the dots do not draw: bold text.
      {{"192.168.1.10", "10.0.0.7"},
       80,
       24,
       {{5, "192.168.1.10"}, {7, "10.0.0.7"}, {9, "V místnosti jsou:"}}},
      {{"fe80::1"}, 80, 24, {{5, "fe80::1"}, {7, "V místnosti jsou:"}}},
      {{}, 80, 24, {{3, "Adresa pro hráče:"}, {5, "jen tento počítač"}, {7, "V místnosti jsou:"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addrs.empty() ? "none" : c.addrs[0]);
    make(c.w, c.h, c.addrs);
    look.Players = SomePlayers(2);
    frame();
    int aw = c.w >= 90 ? c.w - 30 : c.w;
    for (const auto& [y, t] : c.rows) {
      int x = ColumnOf(*scr, y, t);
      EXPECT_EQ(x, (aw - text::Width(t)) / 2) << y << ": " << row(y);
      if (x >= 0 && t != "V místnosti jsou:") {
        EXPECT_EQ(at(x, y), styleTitle) << y;
      }
    }
    EXPECT_EQ(RowOf(*scr, "Hráči se připojí"), -1);
  }

  // Nobody yet: the address in the middle of the area.
  make(80, 24, {"1.0"});
  look.Players.clear();
  frame();
  EXPECT_EQ(ColumnOf(*scr, 7, "Adresa pro hráče:"), 31);
  EXPECT_EQ(ColumnOf(*scr, 9, "▄█    █▀█"), 35);
  EXPECT_EQ(RowOf(*scr, "Zatím nikdo."), 13);
}

TEST_F(Overview, KeysStartRoundsOrSayWhyNot) {
  frame();
  EXPECT_EQ(ColumnOf(*scr, 22, "Server běží."), 1);
  o->key(Press(term::Key::Enter));
  EXPECT_EQ(starts, 1) << "Enter in the lobby";
  press(U'n');
  EXPECT_EQ(starts, 2) << "N in the lobby";

  round(10, 5, proto::Soil);
  frame();
  o->key(Press(term::Key::Enter));
  EXPECT_EQ(starts, 2) << "not while a round runs";
  frame();
  EXPECT_EQ(row(22).substr(0, 1 + std::string(hintRunning).size()), " " + std::string(hintRunning));
  log = {"Přišel: 🦔 Ája (10.0.0.7:51234)", 2};
  frame();
  EXPECT_EQ(ColumnOf(*scr, 22, "Přišel: Jž Ája (10.0.0.7) "), 1)
      << "a newer log line takes the row, as letters and without the port";

  look.Phase = proto::phase::End;
  frame();
  o->key(Press(term::Key::Enter));
  press(U'n');
  EXPECT_EQ(starts, 4) << "after the end N starts one at once";
}

TEST_F(Overview, NDuringARoundAsksFirst) {
  struct Case {
    std::vector<term::Event> keys;
    int starts;
    bool asking;
    bool quitting;
  } cases[] = {
      {{Rune(U'n')}, 0, true, false},
      {{Rune(U'N'), Rune(U'a')}, 1, false, false},
      {{Rune(U'n'), Rune(U'A')}, 1, false, false},
      {{Rune(U'n'), Rune(U'n')}, 0, false, false},
      {{Rune(U'n'), Press(term::Key::Esc)}, 0, false, false},
      {{Rune(U'n'), Rune(U'x'), Rune(U'm')}, 0, true, false},
      // The quit question's N answers it and opens nothing; the next N asks again.
      {{Rune(U'q'), Rune(U'n'), Rune(U'n')}, 0, true, false},
      {{Rune(U'n'), Press(term::Key::CtrlC)}, 0, false, true},
  };
  for (const Case& c : cases) {
    make(80, 24);
    round(10, 5, proto::Soil);
    frame();
    starts = 0;
    for (const term::Event& e : c.keys) EXPECT_TRUE(o->key(e));
    EXPECT_EQ(starts, c.starts) << c.keys.size();
    EXPECT_EQ(o->askNew, c.asking) << c.keys.size();
    EXPECT_EQ(o->ask, c.quitting) << c.keys.size();
    EXPECT_FALSE(o->whole) << "M is not a key of the question";
  }
  make(80, 24);
  round(10, 5, proto::Soil);
  frame();
  press(U'n');
  frame();
  int y = RowOf(*scr, questionNew);
  EXPECT_EQ(y, 12);
  term::Style ask{term::Palette(0), styleAlert.Fg, true};
  int x = ColumnOf(*scr, y, questionNew);
  EXPECT_EQ(x, (80 - text::Width(questionNew)) / 2);
  EXPECT_EQ(at(x, y - 1), ask);
  EXPECT_EQ(at(x, y + 1), ask);
}

TEST(LogRow, NewcomersWithoutThePortAndWithLettersUnlessPicturesShow) {
  struct Case {
    const char* line;
    bool pictures;
    const char* want;
  } cases[] = {
      {"Přišel: 🦔 Ája (10.0.0.7:51234)", false, "Přišel: Jž Ája (10.0.0.7)"},
      {"Přišel: 🦔 Ája (10.0.0.7:51234)", true, "Přišel: 🦔 Ája (10.0.0.7)"},
      {"Přišel: 🐜 Bob (x) (::1)", false, "Přišel: Mr Bob (x) (::1)"},
      {"Přišel: 🐜 🦔 (192.168.1.2:4000)", false, "Přišel: Mr 🦔 (192.168.1.2)"},
      {"Přišel: 🐭 Cyril ([::1]:4747)", false, "Přišel: My Cyril ([::1])"},
      {"Odpojil se: 🦔 (1.2.3.4:5)", false, "Odpojil se: 🦔 (1.2.3.4:5)"},
      {"Setkání: Ája + Bob", false, "Setkání: Ája + Bob"},
  };
  for (const Case& c : cases) EXPECT_EQ(logRow(c.line, c.pictures), c.want) << c.line;
}

TEST_F(Overview, QuittingAsksFirst) {
  struct Case {
    std::vector<term::Event> keys;
    bool goesOn;  // the last key leaves the program running
    bool asking;
  } cases[] = {
      {{Rune(U'q')}, true, true},
      {{Rune(U'Q'), Rune(U'n')}, true, false},
      {{Rune(U'q'), Press(term::Key::Esc)}, true, false},
      {{Rune(U'q'), Rune(U'x')}, true, true},
      {{Rune(U'q'), Rune(U'a')}, false, true},
      {{Rune(U'q'), Rune(U'A')}, false, true},
      {{Press(term::Key::CtrlC)}, true, true},
      {{Press(term::Key::CtrlC), Press(term::Key::CtrlC)}, false, true},
  };
  for (const Case& c : cases) {
    make(80, 24);
    bool on = true;
    for (const term::Event& e : c.keys) on = o->key(e);
    EXPECT_EQ(on, c.goesOn) << c.keys.size();
    EXPECT_EQ(o->ask, c.asking) << c.keys.size();
    EXPECT_EQ(starts, 0) << "n answers the question, it starts nothing";
  }
  make(80, 24);
  press(U'q');
  frame();
  int y = RowOf(*scr, "Opravdu vypnout místnost? (A = ano, N = ne)");
  EXPECT_EQ(y, 12);
  term::Style ask{term::Palette(0), styleAlert.Fg, true};
  int x = ColumnOf(*scr, y, "Opravdu");
  EXPECT_EQ(at(x, y), ask);
  EXPECT_EQ(at(x - 2, y - 1), ask) << "three rows";
  EXPECT_EQ(at(x - 2, y + 1), ask);
}

TEST_F(Overview, TheLoopEndsOnTheAnswerOrAnInterrupt) {
  scr->Push(Rune(U'q'));
  scr->Push(Rune(U'a'));
  EXPECT_EQ(overviewLoop(*o), 0);
  EXPECT_TRUE(o->ask);

  make(80, 24);
  scr->Resize(100, 30);
  scr->Push({.K = term::Event::Kind::Interrupt, .Signal = SIGTERM});
  EXPECT_EQ(overviewLoop(*o), SIGTERM) << "the program is to end by it";
  EXPECT_EQ(scr->Syncs(), 1);
  EXPECT_EQ(ColumnOf(*scr, 29, helpKeys), 1) << "drawn at the new size";

  for (int sig : {SIGINT, 0}) {
    make(80, 24);
    scr->Push({.K = term::Event::Kind::Interrupt, .Signal = sig});
    EXPECT_EQ(overviewLoop(*o), 0) << "as Ctrl+C, or a terminal gone: " << sig;
  }
}

TEST_F(Overview, TheReplayShowsTheRoundAsItWasAtAnyTick) {
  make(120, 40);
  round(20, 10, proto::Soil);
  // Player 1 walks right along row 2, a cell every five ticks, digging; player 2 walks left
  // along row 7. At tick 50 player 2 has three crystals; at tick 60 they meet.
  std::vector<PlayerInfo> infos = SomePlayers(2);
  for (int k = 0; k < 100; ++k) {
    std::vector<proto::Change> dug;
    if (k % 5 == 0) dug.push_back({k / 5, 2, proto::Open});
    std::vector<Event> ev;
    if (k == 50) ev.push_back({.Player = 1, .Group = 2, .Score = 3, .Online = true});
    std::vector<proto::Meet> met;
    if (k == 60) met.push_back({.A = 1, .B = 2, .At = 3});
    addTick(source, infos, {{k / 5, 2}, {19 - k / 5, 7}}, dug, ev, met);
  }
  look = {.Phase = proto::phase::End, .Seconds = 5, .Players = infos};
  look.Players[1].Score = 3;
  look.Pos = {{.ID = 1, .X = 19, .Y = 2, .Group = 1, .Online = true},
              {.ID = 2, .X = 0, .Y = 7, .Group = 1, .Score = 3, .Online = true}};
  look.Meets = source.Meets;
  frame();
  ASSERT_GE(RowOf(*scr, "Všichni se našli za 0:05!"), 0);

  press(U'p');
  // The area is 90 × 36: the map's 40 × 10 columns from (25, 15); cell (x, y) at
  // (25 + 2x, 15 + y).
  auto cell = [&](int x, int y) { return scr->At(25 + 2 * x, 15 + y); };
  // Players are their groups' letters: player 1's group is A, player 2's B.
  auto label = [&](int x, int y) { return ColumnOf(*scr, 15 + y, "A ") == 25 + 2 * x; };
  frame();
  EXPECT_EQ(RowOf(*scr, "Všichni se našli"), -1) << "the map shows, not the table";
  EXPECT_TRUE(label(0, 2)) << row(17);
  EXPECT_EQ(cell(1, 2), U'░') << "dug only at tick 5";
  EXPECT_NE(row(0).find("přehrávání 0:00"), std::string::npos) << row(0);

  clock += 5 * 37;  // 200 ticks a second: tick 37
  frame();
  EXPECT_TRUE(label(7, 2)) << row(17);
  EXPECT_EQ(ColumnOf(*scr, 22, "B "), 25 + 2 * 12);
  EXPECT_EQ(cell(6, 2), U' ');
  EXPECT_EQ(cell(8, 2), U'░') << "dug at tick 40";
  EXPECT_GE(RowOf(*scr, "Zatím nikdo."), 0) << "nobody has met yet";
  EXPECT_NE(row(0).find("přehrávání 0:01"), std::string::npos) << row(0);

  clock += 5 * 33;  // tick 70
  frame();
  EXPECT_TRUE(label(14, 2));
  EXPECT_GE(RowOf(*scr, "0:03  Hráč 1 + Hráč 2"), 0);
  int y = RowOf(*scr, "KRYSTALY");
  EXPECT_EQ(ColumnOf(*scr, y + 1, "Žž Hráč 2"), 92) << "the score as recorded by then";
  EXPECT_EQ(ColumnOf(*scr, y + 1, "◆ 3"), 116);
  EXPECT_EQ(ColumnOf(*scr, 22, "B "), 25 + 2 * 5);

  clock += 10'000;  // past the end: the last tick stays
  frame();
  EXPECT_TRUE(label(19, 2));
  EXPECT_GE(RowOf(*scr, "Konec záznamu."), 0);

  press(U'x');  // any key
  frame();
  EXPECT_GE(RowOf(*scr, "Všichni se našli za 0:05!"), 0);
  EXPECT_EQ(starts, 0);

  // A round begun since ends a replay.
  press(U'P');
  frame();
  EXPECT_TRUE(o->replay);
  ++source.Round;
  frame();
  EXPECT_FALSE(o->replay);
}

}  // namespace
}  // namespace tmavina::ui
