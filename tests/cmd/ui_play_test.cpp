// The play screens (lobby, game view, status bar, meetings, end box, question), drawn from a
// client that was fed the server's messages.
#include <csignal>
#include <limits>

#include "tests/cmd/ui_support.h"
#include "tests/support/client.h"

namespace tmavina::ui {
namespace {

using namespace std::chrono_literals;
using proto::Msg;
using proto::PlayerInfo;
using proto::Position;

// No server runs behind these tests. Messages are applied straight to the client's state, and a
// frame is then drawn from it. Two clocks are in play: the client's manual clock here and the
// fixture's wall time, now.
class PlayScreen : public UITest {
 protected:
  std::shared_ptr<client::ManualClock> clock = std::make_shared<client::ManualClock>();
  // Not owned: it points into the app's client and is set anew by each enter, so a test must call
  // enter before anything else here.
  client::Client* c = nullptr;

  // The play screen of player id, with players 1..n in the room.
  void enter(int w, int h, int n, std::int64_t id = 1, bool host = false, bool pictures = false) {
    make(w, h, pictures);
    u->client = std::make_unique<client::Client>(clock);
    c = u->client.get();
    u->show<playMode>();
    // The welcome tells the client which id is its own and whether it is the host; the lobby
    // message then brings the player list.
    apply({.T = proto::kind::Welcome, .ID = id, .Host = host, .Room = "Třída 3.B"});
    apply({.T = proto::kind::Lobby,
           .Room = "Třída 3.B",
           .Phase = proto::phase::Lobby,
           .Players = players(n)});
  }
  static std::vector<PlayerInfo> players(int n) { return SomePlayers(n); }
  void apply(const Msg& m) { client::TestAccess::Apply(*c, m); }
  // A round on a w × h map of open cells (or the given ones).
  void start(std::int64_t w, std::int64_t h, std::vector<Position> pos,
             std::vector<proto::Cell> cells = {}) {
    // Cells are stored row by row, w × h of them, so a map given by a test must have exactly that
    // many.
    if (cells.empty()) cells.assign(static_cast<std::size_t>(w * h), proto::Open);
    // The players come from the client's latest view, so names changed before the start carry over
    // into the round.
    apply({.T = proto::kind::Start,
           .Phase = proto::phase::Game,
           .Players = c->Latest()->Players,
           .W = w,
           .H = h,
           .Cells = std::move(cells),
           .Pos = std::move(pos)});
  }
  void tick(std::vector<Position> pos) { apply({.T = proto::kind::Tick, .Pos = std::move(pos)}); }
  void met(std::int64_t a, std::int64_t b) {
    apply({.T = proto::kind::Met, .Meets = {{.A = a, .B = b, .At = 5}}});
  }
  void frame() { u->draw(); }
  // The view is not edited in place. A changed copy of the list is sent as a new lobby message
  // that repeats the room and the phase. An id that is not in the list changes nothing.
  void rename(std::int64_t id, const std::string& name) {
    std::vector<PlayerInfo> list = c->Latest()->Players;
    for (auto& p : list) {
      if (p.ID == id) p.Name = name;
    }
    apply({.T = proto::kind::Lobby,
           .Room = c->Latest()->Room,
           .Phase = proto::PhaseText(c->Latest()->Phase),
           .Players = list});
  }
};

Position at(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t group = 0,
            bool online = true, std::int64_t score = 0) {
  // Group 0 stands for a player alone, whose group number is the own id: at(2, …) is in group 2.
  // Two players are in one group only when a test gives them the same number.
  return {.ID = id, .X = x, .Y = y, .Group = group ? group : id, .Score = score, .Online = online};
}

TEST_F(PlayScreen, LobbyGridAndInstructionRow) {
  // Each place is 24 columns wide, with at most three to a row, and the grid is centred: at 52
  // columns two fit, from (52 - 48) / 2 = 2. The instruction is on row 15 + players / n in whole
  // numbers, so 2 players in threes give 15 and 3 players give 16.
  struct Case {
    int w, players, x0, n, instruction;
  } cases[] = {
      {80, 2, 4, 3, 15},  {80, 3, 4, 3, 16},   {80, 4, 4, 3, 16}, {80, 6, 4, 3, 17},
      {51, 2, 13, 1, 17}, {52, 3, 2, 2, 16},   {52, 4, 2, 2, 17}, {200, 6, 64, 3, 17},
      {51, 6, 13, 1, 21}, {200, 2, 64, 3, 15},
  };
  for (const Case& k : cases) {
    enter(k.w, 30, k.players);
    frame();
    for (int i = 0; i < k.players; ++i) {
      std::string entry =
          std::string(proto::Animals[i % 8].Letters) + " Hráč " + std::to_string(i + 1);
      // Entries fill a row before the next begins. At 52 columns entry 3 is the second of the
      // second row: row 12 + 3 / 2 = 13, column 2 + 24 = 26.
      EXPECT_EQ(ColumnOf(*scr, 12 + i / k.n, entry), k.x0 + 24 * (i % k.n))
          << "width " << k.w << ", " << k.players << " players, entry " << i;
    }
    EXPECT_EQ(RowOf(*scr, "Čekáme, až průvodce spustí hru…"), k.instruction)
        << "width " << k.w << ", " << k.players << " players";
  }
}

TEST_F(PlayScreen, LobbyTextsStylesAndQuestion) {
  enter(80, 24, 3, 2);
  std::vector<PlayerInfo> list = players(3);
  // Three entries, three cases: the first is offline, the second is the player's own and the third
  // has a name too long to show.
  list[0].Online = false;
  list[2].Name = "Devatenáct znaků xy";  // 19 characters
  apply({.T = proto::kind::Lobby, .Room = "Třída 3.B", .Phase = "lobby", .Players = list});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 2, logoArt[0]), 26);
  EXPECT_EQ(RowOf(*scr, "kopej, hledej, najdi kamarády"), 4);
  int rx = ColumnOf(*scr, 7, "Třída 3.B");
  EXPECT_EQ(rx, (80 - 9) / 2);
  EXPECT_EQ(scr->StyleAt(rx, 7), styleTitle);
  EXPECT_EQ(ColumnOf(*scr, 8, "server: "), (80 - 8) / 2) << "no connection, no address";
  EXPECT_EQ(RowOf(*scr, "V místnosti jsou:"), 10);
  EXPECT_EQ(scr->StyleAt(4, 12), styleHint) << "offline: grey";
  term::Style own = styleNormal.Foreground(term::Rgb(0xf0be50)).WithBold();
  EXPECT_EQ(scr->StyleAt(28, 12), own) << "own entry: amber and bold";
  EXPECT_EQ(scr->StyleAt(52, 12), styleNormal);
  // The cut name keeps 17 characters and the ellipsis takes the 18th column.
  EXPECT_EQ(ColumnOf(*scr, 12, "Jz Devatenáct znaků …"), 52) << "names past 18 are cut";
  int wy = RowOf(*scr, "Čekáme, až průvodce spustí hru…");
  EXPECT_EQ(wy, 16);
  EXPECT_EQ(scr->StyleAt(ColumnOf(*scr, wy, "Čekáme"), wy), styleNormal);
  EXPECT_EQ(RowOf(*scr, "Esc = odejít"), 22);
  // Row 9 is where the founder's lobby lists addresses for the others. This app runs no server, so
  // the row stays blank.
  EXPECT_EQ(row(9).find_first_not_of(' '), std::string::npos) << "a guest's lobby";

  // Being host is not enough for the address row; the room's server must belong to this program,
  // and u->server is empty here.
  enter(80, 24, 2, 1, true);
  frame();
  EXPECT_EQ(row(9).find_first_not_of(' '), std::string::npos)
      << "the host of a room that runs elsewhere";
  u->key(Press(term::Key::Esc));
  frame();
  int hy = RowOf(*scr, "Jsi zakladatel místnosti. Až budou všichni tady, zmáčkni Enter.");
  // Two players do not fill a row of three, so the instruction is on 15, below the question's
  // rows, and can be read with the question open.
  EXPECT_EQ(hy, 15);
  EXPECT_EQ(scr->StyleAt(ColumnOf(*scr, hy, "Jsi"), hy), styleTitle);
  EXPECT_EQ(RowOf(*scr, "Opravdu odejít z místnosti?"), 12) << "the question over the lobby";
}

TEST_F(PlayScreen, LobbyGridKeepsItsColumnsWithPictures) {
  // A picture takes two columns, as two letters do, so the entries begin at 4, 28 and 52 as
  // before.
  enter(80, 24, 4, 1, false, true);
  frame();
  EXPECT_EQ(ColumnOf(*scr, 12, "🐜 Hráč 1"), 4);
  EXPECT_EQ(ColumnOf(*scr, 12, "🪱 Hráč 2"), 28);
  EXPECT_EQ(ColumnOf(*scr, 12, "🦡 Hráč 3"), 52);
  EXPECT_EQ(ColumnOf(*scr, 13, "🐭 Hráč 4"), 4);
}

TEST_F(PlayScreen, LobbyOfAFullClassFitsTheScreenAndShowsTheOwnEntry) {
  // The instruction stops at row 21 on a screen of 24, which leaves 8 rows for the grid. In threes
  // that is 24 places: 23 players fit, while 30 give up the last place to the sum, so 23 are
  // listed and 7 counted. At 51 columns there is one place to a row: 7 of 12 are listed and 5
  // counted.
  struct Case {
    int w, h, players;
    int instruction;  // row
    int more;         // the "… a další N" count; 0: everybody is listed
  } cases[] = {
      {80, 24, 1, 15, 0},   {80, 24, 23, 21, 0},  {80, 24, 30, 21, 7},
      {80, 24, 40, 21, 17}, {120, 40, 1, 15, 0},  {120, 40, 23, 22, 0},
      {120, 40, 30, 25, 0}, {120, 40, 40, 28, 0}, {51, 24, 12, 21, 5},
  };
  for (const Case& k : cases) {
    for (bool host : {false, true}) {
      if (host && k.w < 64) continue;  // the founder's line is wider than the screen
      SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + ", " +
                   std::to_string(k.players) + " players" + (host ? ", host" : ""));
      // The own entry is the last of the list, the first to be cut.
      enter(k.w, k.h, k.players, k.players, host);
      frame();
      const char* line = host ? "Jsi zakladatel místnosti. Až budou všichni tady, zmáčkni Enter."
                              : "Čekáme, až průvodce spustí hru…";
      EXPECT_EQ(RowOf(*scr, line), k.instruction);
      EXPECT_EQ(RowOf(*scr, "Esc = odejít"), k.h - 2);
      int listed = 0;
      for (int i = 1; i <= k.players; ++i) {
        // The space after the number keeps "Hráč 1" from matching "Hráč 12".
        int y = RowOf(*scr, "Hráč " + std::to_string(i) + " ");
        if (y < 0) continue;
        EXPECT_LT(y, k.instruction - 1) << "a blank row before the instruction";
        ++listed;
      }
      int oy = RowOf(*scr, "Hráč " + std::to_string(k.players) + " ");
      ASSERT_GE(oy, 0) << "the own entry";
      int ox = ColumnOf(*scr, oy, "Hráč " + std::to_string(k.players) + " ");
      // The own entry keeps its style even when it was pulled forward from beyond the cut.
      EXPECT_EQ(scr->StyleAt(ox, oy), styleNormal.Foreground(term::Rgb(0xf0be50)).WithBold());
      int my = RowOf(*scr, "… a další");
      if (k.more == 0) {
        EXPECT_EQ(listed, k.players);
        EXPECT_EQ(my, -1);
      } else {
        EXPECT_EQ(listed, k.players - k.more);
        EXPECT_GE(ColumnOf(*scr, my, "… a další " + std::to_string(k.more)), 0);
        EXPECT_EQ(my, k.instruction - 2) << "the sum takes the grid's last place";
      }
    }
  }
}

TEST(ClampView, CentresSmallMapsAndStopsAtBothEdges) {
  // A map smaller than the view ignores the wish and is centred: (40 - 50) / 2 = -5, and 41 gives
  // -4, as division rounds toward zero. Otherwise the wish is held between 0 and size - view: for
  // 120 and 30 that is 90, so 103 becomes 90 and -12 becomes 0.
  struct {
    std::int64_t desired, size, view, want;
  } cases[] = {
      {90, 200, 21, 90},  {-5, 40, 50, -5},  {0, 41, 50, -4}, {-12, 120, 30, 0},
      {103, 120, 30, 90}, {50, 120, 30, 50}, {0, 30, 30, 0},  {7, 31, 30, 1},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(clampView(k.desired, k.size, k.view), k.want)
        << k.desired << " " << k.size << " " << k.view;
  }
}

TEST_F(PlayScreen, PanelBoundaryAndTheViewFollowingThePlayer) {
  // A map cell is two columns wide. At 89 there is no panel and 89 / 2 = 44 cells fit. From 90 on
  // the panel takes 30 columns: both 60 and 61 give 30 cells, and at 91 the odd column stays blank
  // before the line.
  for (auto [w, cols, line] : {std::tuple{89, 44, -1}, {90, 30, 60}, {91, 30, 61}}) {
    enter(w, 24, 1);
    start(200, 200, {at(1, 100, 100)});
    frame();
    EXPECT_EQ(scr->At(2 * cols - 1, 5), U'▓') << "the map's last column, width " << w;
    if (line < 0) {
      EXPECT_EQ(RowOf(*scr, "SETKÁNÍ"), -1);
    } else {
      EXPECT_EQ(scr->At(line, 5), U'│') << w;
      EXPECT_EQ(scr->At(2 * cols, 5), line == 2 * cols ? U'│' : U' ') << w;
    }
    // The player in the middle: viewX = 100 - cols / 2, viewY = 100 - 10.
    EXPECT_EQ(scr->Row(11).substr(0, 0), "");
    EXPECT_EQ(ColumnOf(*scr, 11, "Mr"), 2 * (cols / 2)) << w;
  }
  // Near the edges.
  enter(80, 24, 1);
  // The view would like to start at 3 - 20 and 1 - 10, and both are held at 0. The player is then
  // at column 2 × 3 and, below the status bar, on row 1 + 1.
  start(120, 30, {at(1, 3, 1)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 2, "Mr"), 6) << "viewX 0, viewY 0";
  // At the far corner the view stops at 80 and 9, so the player is on row 28 - 9 + 1 = 20.
  tick({at(1, 118, 28)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 20, "Mr"), 2 * (118 - 80)) << "viewX = 120 - 40, viewY = 30 - 21";
  // A map narrower than the view is centred.
  enter(130, 24, 1);
  // Beside the panel 50 cells fit and the map has 40. Five blank cells on the left make ten
  // columns, and the map begins at column 10.
  start(40, 200, {at(1, 0, 100)});
  frame();
  EXPECT_EQ(scr->Row(5).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(scr->At(10, 5), U'▓');
}

// Positions are the server's word. One far off the map shows the view at the nearest edge,
// the same as one a little off it, and nothing overflows on the way.
TEST_F(PlayScreen, PositionsFarOffTheMapShowTheNearestEdge) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  enter(120, 30, 3);
  // Returns the whole screen as text, so two positions can be compared by everything they show.
  auto screenAt = [&](std::int64_t x, std::int64_t y) {
    // A group-mate in the top left corner lights the map there.
    start(300, 200, {at(1, x, y), at(2, max, min), at(3, 5, 5, 1)});
    frame();
    std::vector<std::string> all;
    for (int r = 0; r < 30; ++r) all.push_back(row(r));
    return all;
  };
  // Out of sight of the map, so only the view can tell them apart.
  EXPECT_EQ(screenAt(min, min), screenAt(-9, -9));
  EXPECT_EQ(screenAt(max, max), screenAt(309, 209));
  EXPECT_EQ(screenAt(min, max), screenAt(-9, 209));
  // Guards the comparisons above: if the view never moved, they would all hold without proving
  // anything. The lit corner is in sight from one end of the map and not from the other.
  EXPECT_NE(screenAt(min, min), screenAt(max, max));
}

TEST_F(PlayScreen, CellsUnderTheFog) {
  enter(80, 24, 1);
  // Row 0: soil, open, rock, crystal, then soil; the player stands at (0, 2).
  std::vector<proto::Cell> cells(20 * 10, proto::Soil);
  // The index is y × 20 + x, so 1 to 3 are cells of row 0. They are close enough to the player to
  // be seen.
  cells[1] = proto::Open;
  cells[2] = proto::Rock;
  cells[3] = proto::Crystal;
  start(20, 10, {at(1, 0, 2)}, cells);
  frame();
  // The map is smaller than the view: viewX = (20 - 40) / 2 = -10, viewY = (10 - 21) / 2 = -5.
  int x0 = 20, y0 = 6;
  struct {
    int mx;
    std::string_view text;
    term::Style st;
  } row0[] = {
      {0, "░░", styleSoil},    {1, "  ", styleOpen},    {2, "▓▓", styleRock},
      {3, "◆ ", styleCrystal}, {19, "▓▓", styleUnseen},
  };
  for (const auto& k : row0) {
    auto want = text::Decode(k.text);
    EXPECT_EQ(scr->At(x0 + 2 * k.mx, y0), want[0]) << k.mx;
    EXPECT_EQ(scr->StyleAt(x0 + 2 * k.mx, y0), k.st) << k.mx;
    // The style must cover both columns of a cell; otherwise the map would show stripes.
    EXPECT_EQ(scr->StyleAt(x0 + 2 * k.mx + 1, y0), k.st) << k.mx;
  }
  EXPECT_EQ(scr->At(x0 - 1, y0), U' ') << "outside the map";
  EXPECT_EQ(scr->StyleAt(x0 - 1, y0), styleNormal);
}

TEST_F(PlayScreen, AnimalsColoursNamesAndBlinking) {
  enter(80, 24, 5);
  // View origin (80, 90): map cell (x, y) is at column 2 (x - 80), row y - 90 + 1.
  std::vector<PlayerInfo> list = players(5);
  // A name is centred over its animal's two columns: it starts at the animal's column + 1 - width
  // / 2. For the animal at column 10, width 1 gives 11, and widths 4 and 5 both give 9.
  list[1].Name = "A";      // width 1
  list[2].Name = "Abcd";   // width 4
  list[3].Name = "Abcde";  // width 5
  apply({.T = proto::kind::Lobby, .Room = "R", .Phase = "lobby", .Players = list});
  // All five share group 1, and the mates 15 cells away are still shown with their names.
  start(200, 200,
        {at(1, 100, 100, 1), at(2, 85, 100, 1), at(3, 85, 95, 1), at(4, 85, 105, 1),
         at(5, 95, 91, 1, false)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 11, "Mr"), 40);
  EXPECT_EQ(
      scr->StyleAt(40, 11),
      styleOpen.Background(term::Rgb(groupColors[1])).Foreground(term::Palette(0)).WithBold());
  EXPECT_EQ(ColumnOf(*scr, 10, "A"), 11) << "width 1 over the animal at column 10";
  EXPECT_EQ(ColumnOf(*scr, 5, "Abcd"), 9);
  EXPECT_EQ(ColumnOf(*scr, 15, "Abcde"), 9);
  EXPECT_TRUE(scr->StyleAt(9, 15).Bold);
  // Cell (95, 91) is at column 2 × 15 = 30, row 2. Its label is 6 wide and starts at 30 + 1 - 3 =
  // 28 on the row above.
  EXPECT_EQ(ColumnOf(*scr, 2, "zz"), 30) << "offline, same group";
  EXPECT_EQ(scr->StyleAt(30, 2).Bg, term::Rgb(groupColors[1]));
  EXPECT_EQ(ColumnOf(*scr, 1, "Hráč 5"), 28) << "a label on the first map row";
  // One cell further up, the animal is on screen row 1. Its label would fall on the status bar, so
  // it is left out.
  tick({at(1, 100, 100, 1), at(2, 85, 100, 1), at(3, 85, 95, 1), at(4, 85, 105, 1),
        at(5, 95, 90, 1, false)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 1, "zz"), 30);
  EXPECT_EQ(RowOf(*scr, "Hráč 5"), -1) << "no label for an animal on the top map row";
  EXPECT_EQ(RowOf(*scr, "Hráč 1"), 0) << "only in the status bar: no label for the own animal";

  // Group colours by group number modulo 8, seen within 4 cells.
  enter(80, 24, 4);
  // Groups 9, 8 and 16 give the colours 1, 0 and 0. Different groups may share a colour.
  start(200, 200, {at(1, 100, 100, 9), at(2, 102, 100, 8), at(3, 100, 102, 16), at(4, 98, 100, 9)});
  frame();
  EXPECT_EQ(scr->StyleAt(40, 11).Bg, term::Rgb(groupColors[1]));
  EXPECT_EQ(scr->StyleAt(44, 11).Bg, term::Rgb(groupColors[0]));
  EXPECT_EQ(scr->StyleAt(40, 13).Bg, term::Rgb(groupColors[0]));

  // A stranger sensed 8 cells away blinks in 300 ms slots by the wall clock.
  enter(80, 24, 2);
  start(200, 200, {at(1, 100, 100), at(2, 108, 100)});
  // The values lie on both sides of each change: shown up to 299, hidden from 300 to 599, shown
  // again at 600.
  for (auto [ms, shown] :
       {std::pair{0, true}, {299, true}, {300, false}, {599, false}, {600, true}}) {
    now = 1'700'000'000'400 + ms;  // a multiple of 600 ms
    frame();
    EXPECT_EQ(ColumnOf(*scr, 11, "??"), shown ? 56 : -1) << ms;
    if (shown) {
      EXPECT_EQ(scr->StyleAt(56, 11), styleSensed);
    }
    EXPECT_EQ(RowOf(*scr, "Hráč 2"), -1) << "a sensed player has no name";
  }
}

TEST_F(PlayScreen, PicturesKeepTheMapColumns) {
  enter(80, 24, 2, 1, false, true);
  // The neighbour's cell begins right after the own one, at column 42. A picture wider or narrower
  // than two columns would shift it and the rest of the row.
  start(200, 200, {at(1, 100, 100, 1), at(2, 101, 100, 1)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 11, "🐜🪱"), 40);
  EXPECT_EQ(scr->StyleAt(42, 11), styleOpen.Background(term::Rgb(groupColors[1])))
      << "pictures keep the white foreground, not bold";
  EXPECT_EQ(scr->At(44, 11), U' ') << "the map goes on right after";
}

TEST_F(PlayScreen, StatusBarHintAndMessages) {
  enter(80, 24, 2);
  start(200, 200, {at(1, 100, 100, 1, true, 3), at(2, 100, 120)});
  frame();
  EXPECT_EQ(scr->At(0, 0), U' ');
  EXPECT_EQ(scr->StyleAt(0, 0), styleHighlight);
  EXPECT_EQ(scr->StyleAt(79, 0), styleHighlight);
  EXPECT_EQ(ColumnOf(*scr, 0, "TMAVINA"), 1);
  EXPECT_EQ(scr->StyleAt(1, 0), styleHighlight.Foreground(term::Rgb(0xf0be50)));
  std::string status = "  Mr Hráč 1   ◆ 3   parta 1/2   ";
  EXPECT_EQ(ColumnOf(*scr, 0, status + "kamarád: "), 8);
  // The hint follows the 9 columns of "kamarád: ". Its arrow points down because the stranger is
  // 20 cells below the player.
  int bx = 8 + text::Width(status) + 9;
  EXPECT_EQ(ColumnOf(*scr, 0, " Teplo ↓ "), bx);
  EXPECT_EQ(scr->StyleAt(bx, 0), (term::Style{term::Palette(0), term::Rgb(radarColors[3]), true}));
  EXPECT_EQ(row(22).find_first_not_of(' '), std::string::npos) << "no message yet";
  EXPECT_EQ(ColumnOf(*scr, 23, "šipky nebo WASD = kopej · Esc = odejít"), 1);
  EXPECT_EQ(scr->StyleAt(1, 23), styleHint);

  apply({.T = proto::kind::Text, .Text = "Krystal! Máš jich 1."});
  // Appended in place: "std::string(100, 'x') + …" makes GCC 12 warn of bounds wrongly.
  std::string longText(100, 'x');
  longText += "konec";
  apply({.T = proto::kind::Text, .Text = longText});
  // The score in the bar comes from the tick's positions, so it changes without a message about
  // crystals.
  tick({at(1, 100, 100, 1, true, 7), at(2, 100, 120)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 0, "◆ 7"), 8 + text::Width("  Mr Hráč 1   ")) << "the tick's score";
  EXPECT_EQ(RowOf(*scr, "Krystal!"), -1) << "only the newest message";
  // The message starts at column 1, so 79 of its characters fit and its last word is never seen.
  EXPECT_EQ(row(22), " " + std::string(79, 'x')) << "a long message is cut at the edge";
  EXPECT_EQ(scr->StyleAt(1, 22), styleTitle);

  met(1, 2);
  // Both are now in group 1, so with nobody left to find the hint gives way to the sentence that
  // all are together.
  tick({at(1, 100, 100, 1), at(2, 100, 120, 1)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 0, "parta 2/2   všichni jsou v partě!"), 8 + 20);
  EXPECT_EQ(RowOf(*scr, "kamarád"), -1);

  enter(80, 24, 2);
  // The count covers players who are online: with the other one offline it is 1/1, not 1/2.
  start(200, 200, {at(1, 100, 100), at(2, 100, 120, 2, false)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 0, "parta 1/1   "), 8 + 20);
  EXPECT_EQ(scr->Row(0).find("kamarád"), std::string::npos);
  EXPECT_EQ(scr->Row(0).find("všichni"), std::string::npos) << "alone online: nothing follows";

  // Without an own position: no crystals, a group of 0.
  enter(80, 24, 2);
  // The server's list lacks the own player. The bar falls back to zeros, while the other player
  // still counts in 0/1.
  start(200, 200, {at(2, 100, 120)});
  frame();
  EXPECT_EQ(ColumnOf(*scr, 0, "◆ 0   parta 0/1   "), 8 + 14);
}

TEST_F(PlayScreen, MeetingPanel) {
  enter(120, 30, 30);
  // The rename comes before the start, which copies the list as it then is.
  rename(4, "Čtyři");
  start(300, 300, {at(1, 150, 150)});
  frame();
  // On a screen of 30 rows the line ends at 27; the last two rows belong to the message and the
  // key hints.
  for (int y = 1; y <= 27; ++y) EXPECT_EQ(scr->At(90, y), U'│') << y;
  EXPECT_EQ(scr->At(90, 28), U' ');
  EXPECT_EQ(ColumnOf(*scr, 2, "SETKÁNÍ: 0"), 92);
  EXPECT_EQ(scr->StyleAt(92, 2), styleTitle);
  EXPECT_EQ(ColumnOf(*scr, 4, "Zatím nikdo."), 92);
  EXPECT_EQ(scr->StyleAt(92, 4), styleHint);

  // Meeting i joins players i and i + 1. The newest, 25, is on row 4, and 23 rows further down the
  // list ends on row 26 with meeting 3, so meeting 2 has no row.
  for (int i = 1; i <= 25; ++i) met(i, i + 1);
  frame();
  EXPECT_EQ(ColumnOf(*scr, 2, "SETKÁNÍ: 25"), 92);
  EXPECT_EQ(ColumnOf(*scr, 4, "MrŽž Hráč 25 a Hráč 26"), 92) << "newest first";
  EXPECT_EQ(ColumnOf(*scr, 26, "JzMy Hráč 3 a Čtyři"), 92) << "23 rows, to h - 4";
  EXPECT_EQ(row(27).substr(0, 0), "");
  EXPECT_EQ(scr->Row(27).find("Hráč 2 a"), std::string::npos);
  // Past what the client keeps of a round, the title still counts every meeting.
  Msg flood{.T = proto::kind::Met};
  // A batch as large as what the client keeps pushes the older meetings out. The title must add up
  // to 25 + MeetsMax + 1 even so.
  flood.Meets.assign(client::MeetsMax, {.A = 1, .B = 2, .At = 9});
  apply(flood);
  met(3, 4);
  frame();
  EXPECT_EQ(ColumnOf(*scr, 2, "SETKÁNÍ: " + std::to_string(client::MeetsMax + 26)), 92);
  EXPECT_EQ(ColumnOf(*scr, 4, "JzMy Hráč 3 a Čtyři"), 92);
  // Names get 22 columns, the panel's last column stays blank.
  enter(120, 30, 7);
  rename(1, "Abcdefghijklmnop");  // 16
  // Two animals and a space take 5 columns from 92, so the names run from 97 to 118 and column 119
  // stays blank. "Qrs" fills the 22 columns exactly; "Qrst" is one too many and ends in an
  // ellipsis.
  rename(2, "Qrs");               // 16 + 3 + 3 = 22
  rename(3, "Qrst");              // 23
  start(300, 300, {at(1, 150, 150)});
  met(1, 2);
  met(1, 3);
  frame();
  EXPECT_EQ(ColumnOf(*scr, 5, "MrŽž Abcdefghijklmnop a Qrs"), 92);
  EXPECT_EQ(ColumnOf(*scr, 4, "MrJz Abcdefghijklmnop a Qr…"), 92);
  EXPECT_EQ(scr->At(119, 5), U' ');
  EXPECT_EQ(scr->At(118, 5), U's');

  // With pictures the names start at the same column.
  enter(120, 30, 3, 1, false, true);
  start(300, 300, {at(1, 150, 150)});
  met(1, 2);
  // No player has id 9. The row is still drawn, with a question mark for the name.
  met(9, 3);
  frame();
  EXPECT_EQ(ColumnOf(*scr, 5, "🐜🪱 Hráč 1 a Hráč 2"), 92);
  EXPECT_EQ(ColumnOf(*scr, 4, "🐜🦡 ? a Hráč 3"), 92) << "a missing player";
}

TEST_F(PlayScreen, FlashesStackAndExpireOneByOne) {
  enter(80, 24, 4);
  start(200, 200, {at(1, 100, 100)});
  // A flash lasts 3 s by the client's clock. These three begin at 0, 1 and 2 s, so all are on
  // screen at 2 s, the first goes at 3 s and the last at 5 s.
  met(1, 2);
  clock->Advance(1s);
  met(3, 4);
  clock->Advance(1s);
  met(2, 3);
  frame();
  std::string first = "  SETKÁNÍ!  Mr Hráč 1 a Žž Hráč 2  ";
  int width = text::Width(first);
  // Centred on the middle column. Each flash covers three rows with its text in the middle one,
  // and a free row separates them, so the texts are on rows 2, 6 and 10.
  int x = 40 - width / 2;
  EXPECT_EQ(ColumnOf(*scr, 2, first), x);
  EXPECT_EQ(scr->StyleAt(x, 2), styleHighlight.Foreground(term::Rgb(0xfff0aa)));
  EXPECT_EQ(scr->StyleAt(x, 1), styleHighlight);
  EXPECT_EQ(scr->StyleAt(x + width - 1, 3), styleHighlight);
  EXPECT_NE(scr->StyleAt(x + width, 3), styleHighlight);
  EXPECT_EQ(ColumnOf(*scr, 6, "SETKÁNÍ!  Jz Hráč 3 a My Hráč 4"), x + 2);
  EXPECT_EQ(ColumnOf(*scr, 10, "SETKÁNÍ!  Žž Hráč 2 a Jz Hráč 3"), x + 2);
  clock->Advance(1s);
  frame();
  // The remaining flashes move up, so what was on row 6 is now on row 2.
  EXPECT_EQ(ColumnOf(*scr, 2, "SETKÁNÍ!  Jz Hráč 3 a My Hráč 4"), x + 2) << "the oldest has gone";
  EXPECT_EQ(RowOf(*scr, "Mr Hráč 1 a Žž"), -1);
  clock->Advance(2s);
  frame();
  EXPECT_EQ(RowOf(*scr, "SETKÁNÍ!"), -1);
}

TEST_F(PlayScreen, TheScreenIsDrawnOnlyWhenWhatItShowsChanges) {
  enter(80, 24, 3);
  start(200, 200, {at(1, 100, 100)});
  frame();
  EXPECT_FALSE(u->due()) << "nothing changed since the frame";
  // An empty changesAt means no moment is known at which the screen would change by itself, and
  // the loop may then wait the full second.
  EXPECT_FALSE(u->changesAt) << "nothing on screen changes by itself";
  EXPECT_EQ(u->idle(), 1000ms);
  tick({at(1, 100, 100)});
  EXPECT_FALSE(u->due()) << "a tick that changes nothing shown brings no new view";
  tick({at(1, 100, 100), at(2, 180, 180)});
  EXPECT_TRUE(u->due()) << "a stranger: the hint reads Mráz";
  frame();
  // The stranger did move, but neither the map nor the hint reads differently, so no frame is
  // owed.
  tick({at(1, 100, 100), at(2, 181, 180)});
  EXPECT_FALSE(u->due()) << "the stranger moved far out of sight and hearing";

  // A sensed stranger blinks: due at the next 300 ms slot, and not before.
  now = 1'700'000'000'200;  // 100 ms past a multiple of 300 ms
  tick({at(1, 100, 100), at(2, 108, 100)});
  frame();
  // Slots begin at multiples of 300 ms, here at …100 and …400. From …200 the next one is 200 ms
  // away.
  EXPECT_EQ(u->changesAt, 1'700'000'000'400);
  EXPECT_EQ(u->idle(), 200ms);
  // 199 ms is one short of the slot: the screen must not be due yet, and a millisecond later it
  // must.
  now += 199;
  EXPECT_FALSE(u->due());
  now += 1;
  EXPECT_TRUE(u->due());
  tick({at(1, 100, 100)});
  frame();
  EXPECT_FALSE(u->changesAt) << "nobody blinks any more";

  // A flash is due when it expires, by the client's clock.
  met(1, 2);
  clock->Advance(1s);
  met(1, 3);
  frame();
  // The first flash has used 1 s of its 3 by the client's clock. The 2 s left are added to the
  // wall time, which is what due compares with.
  EXPECT_EQ(u->changesAt, now + 2000);
  now += 1999;
  EXPECT_FALSE(u->due());
  now += 1;
  EXPECT_TRUE(u->due());
  // The client's clock catches up with the wall time. The first flash has now expired and the
  // second has 1 s left.
  clock->Advance(2s);
  frame();
  EXPECT_EQ(u->changesAt, now + 1000) << "the second flash";

  // Keys make the screen due through the loop, which counts what it composes.
  u->changesAt.reset();
  scr->Push(Press(term::Key::Esc));
  scr->Push({.K = term::Event::Kind::Interrupt, .Signal = SIGTERM});
  const std::int64_t before = u->frames;
  EXPECT_EQ(loop(*u), SIGTERM);
  EXPECT_EQ(u->frames, before + 1) << "one frame for the key, none for waiting";
  EXPECT_TRUE(ask());
}

TEST_F(PlayScreen, EndBoxRankingAndTheNextRound) {
  enter(100, 30, 4, 2, true);
  start(200, 200, {at(1, 100, 100), at(2, 101, 100)});
  std::vector<PlayerInfo> list = players(4);
  // 125 seconds must read 2:05, with the seconds padded to two digits.
  apply({.T = proto::kind::End, .Players = list, .Elapsed = 125});
  // The final scores arrive in a tick after the end, and the ranking has to follow them: 12, 5, 5,
  // 3.
  tick({at(1, 100, 100, 1, true, 3), at(2, 101, 100, 1, true, 12), at(3, 1, 1, 1, true, 5),
        at(4, 2, 2, 1, true, 5)});
  frame();
  // The box is 50 × 12 and centred on 100 × 30, so it covers columns 25 to 74 and rows 9 to 20.
  // The checks take two corners and the cells just outside.
  EXPECT_EQ(scr->StyleAt(25, 9), styleHighlight);
  EXPECT_EQ(scr->StyleAt(74, 20), styleHighlight);
  EXPECT_NE(scr->StyleAt(24, 9), styleHighlight);
  EXPECT_NE(scr->StyleAt(75, 9), styleHighlight);
  EXPECT_NE(scr->StyleAt(30, 8), styleHighlight);
  int tx = ColumnOf(*scr, 10, "VŠICHNI SE NAŠLI!");
  EXPECT_EQ(tx, (100 - 17) / 2);
  EXPECT_EQ(scr->StyleAt(tx, 10), styleHighlight.Foreground(term::Rgb(0xffe678)));
  EXPECT_EQ(RowOf(*scr, "Celá síť je propojená za 2:05"), 11);
  EXPECT_EQ(RowOf(*scr, "Krystaly:"), 13);
  EXPECT_EQ(RowOf(*scr, "Žž Hráč 2           ◆ 12"), 14);
  EXPECT_EQ(RowOf(*scr, "Jz Hráč 3           ◆ 5"), 15) << "equal scores keep the list order";
  EXPECT_EQ(RowOf(*scr, "My Hráč 4           ◆ 5"), 16);
  EXPECT_EQ(RowOf(*scr, "Mr Hráč 1           ◆ 3"), 17);
  int lx = ColumnOf(*scr, 20, "Enter = další kolo");
  EXPECT_GE(lx, 0);
  EXPECT_EQ(scr->StyleAt(lx, 20), styleHighlight.Foreground(term::Rgb(0xf0be50)));
  // The question goes over the box.
  ask() = true;
  frame();
  // The question is 48 columns wide, so it starts at (100 - 48) / 2 = 26. Its middle row is the
  // one that showed the third player.
  EXPECT_EQ(ColumnOf(*scr, 15, "  Opravdu odejít z místnosti? A = ano · N = ne  "), 26);
  EXPECT_EQ(RowOf(*scr, "Hráč 3"), -1);

  // The next start takes the box away.
  ask() = false;
  start(200, 200, {at(1, 100, 100), at(2, 101, 100)});
  frame();
  EXPECT_EQ(RowOf(*scr, "VŠICHNI SE NAŠLI!"), -1);
  EXPECT_NE(scr->StyleAt(25, 9), styleHighlight);
}

TEST_F(PlayScreen, EndBoxOnASmallScreenAndTheTimes) {
  enter(40, 20, 10, 1, false, true);
  start(200, 200, {at(1, 100, 100)});
  apply({.T = proto::kind::End, .Players = players(10), .Elapsed = 59});
  frame();
  // On a screen this small the box keeps a margin of two on each side: columns 2 to 37, rows 2 to
  // 17.
  EXPECT_EQ(scr->StyleAt(2, 2), styleHighlight);
  EXPECT_EQ(scr->StyleAt(37, 17), styleHighlight);
  EXPECT_NE(scr->StyleAt(38, 17), styleHighlight);
  EXPECT_EQ(RowOf(*scr, "Celá síť je propojená za 0:59"), 4);
  EXPECT_GE(ColumnOf(*scr, 7, "🐜 Hráč 1 "), 0);
  EXPECT_GE(ColumnOf(*scr, 11, "🐰 Hráč 5 "), 0);
  EXPECT_GE(ColumnOf(*scr, 14, "🦔 Hráč 8 "), 0) << "pictures keep their rows";
  EXPECT_GE(ColumnOf(*scr, 15, "… a další 2"), 0) << "9 rows: 8 players and the rest";
  EXPECT_EQ(RowOf(*scr, "Čekáme na další kolo…"), 17);
  // A second end replaces the first. Minutes go on past 59 instead of turning into hours.
  apply({.T = proto::kind::End, .Players = players(10), .Elapsed = 3600});
  frame();
  EXPECT_EQ(RowOf(*scr, "propojená za 60:00"), 4);
}

TEST_F(PlayScreen, EndBoxOfAFullClassKeepsTheOwnRow) {
  // At 80 × 24 a box of 20 rows has 13 for the ranking: 12 players and the rest.
  struct Case {
    // The first eleven ranks always have rows 7 to 17. Row 18 goes to rank 12, or to the own
    // player when that one ranks lower, and row 19 sums up the other 11 of 23.
    std::int64_t own;
    int ownRow;
  } cases[] = {{1, 7}, {12, 18}, {13, 18}, {23, 18}};
  // The status bar names the own player too.
  auto inBox = [&](const std::string& t) {
    // Starts below the status bar, where the own name would be found first.
    for (int y = 1; y < 24; ++y) {
      if (ColumnOf(*scr, y, t) >= 0) return y;
    }
    return -1;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("own " + std::to_string(k.own));
    enter(80, 24, 23, k.own);
    std::vector<Position> pos;
    // Scores in list order from 23 down to 1: the ranking is the list.
    for (int i = 1; i <= 23; ++i) pos.push_back(at(i, i, 1, 1, true, 24 - i));
    start(40, 10, pos);
    apply({.T = proto::kind::End, .Players = players(23), .Elapsed = 300});
    frame();
    EXPECT_EQ(RowOf(*scr, "Krystaly:"), 6);
    for (int i = 1; i <= 11; ++i) {
      EXPECT_EQ(inBox("Hráč " + std::to_string(i) + " "), 6 + i) << i;
    }
    EXPECT_EQ(inBox("Hráč " + std::to_string(k.own) + " "), k.ownRow);
    EXPECT_EQ(inBox("Hráč 12 "), k.own <= 12 ? 18 : -1) << "displaced by the own row";
    EXPECT_GE(ColumnOf(*scr, 19, "… a další 11"), 0);
    EXPECT_EQ(RowOf(*scr, "Čekáme na další kolo…"), 21);
  }
}

TEST_F(PlayScreen, QuestionAt80x24) {
  enter(80, 24, 1);
  start(200, 200, {at(1, 100, 100)});
  u->key(Press(term::Key::Esc));
  frame();
  term::Style st{term::Palette(0), term::Rgb(0xff6e5a), true};
  EXPECT_EQ(ColumnOf(*scr, 12, "  Opravdu odejít z místnosti? A = ano · N = ne  "), 16);
  // The box is three rows high, and its 48 columns run from 16 to 63. Both edges are checked from
  // inside and outside.
  for (int y : {11, 12, 13}) {
    EXPECT_EQ(scr->StyleAt(16, y), st) << y;
    EXPECT_EQ(scr->StyleAt(63, y), st) << y;
    EXPECT_NE(scr->StyleAt(64, y), st) << y;
    EXPECT_NE(scr->StyleAt(15, y), st) << y;
  }
  // The row above the text is blanked as well, so the map does not show through the question.
  EXPECT_EQ(scr->At(30, 11), U' ');
}

}  // namespace
}  // namespace tmavina::ui
