// The primitives and the screens before a room: name, rooms and address.
#include <thread>

#include "cmd/tmavina/ui/run.h"
#include "proto/proto.h"
#include "tests/cmd/ui_support.h"
#include "tests/support/client.h"
#include "tests/support/eventually.h"
#include "tests/support/responder.h"

namespace tmavina::ui {
namespace {

// The limit counts characters, not bytes, and the ellipsis is part of it. The first text has 23
// characters, so 21 of them and "…" make up the 22.
TEST(Text, Clip) {
  EXPECT_EQ(clip("Třída 3.B má dnes hodně", 22), "Třída 3.B má dnes hod…");
  // 25 bytes in UTF-8 but 21 characters, so it must come back whole. Counting bytes would cut it.
  EXPECT_EQ(clip("Místnost – 22 znaků!!", 22), "Místnost – 22 znaků!!");
  std::string name22 = "abcdefghijklmnopqrstuv";
  EXPECT_EQ(clip(name22, 22), name22);
  EXPECT_EQ(clip(name22 + "w", 22), "abcdefghijklmnopqrstu…");
  // At a limit of 1 the ellipsis takes the one place there is, and no letter of the text is left.
  EXPECT_EQ(clip("ab", 1), "…");
}

// The letters switch wins over the terminal. Otherwise a non-empty wt turns pictures on unless
// term is "linux"; a null term does not stand in the way, while a null or empty wt means letters.
TEST(Text, PicturesOnlyInWindowsTerminal) {
  struct Case {
    bool letters;
    const char* term;
    const char* wt;
    bool want;
  } cases[] = {
      {false, "xterm-256color", "abc", true},
      {true, "xterm-256color", "abc", false},
      {false, "xterm-256color", nullptr, false},
      {false, "xterm-256color", "", false},
      {false, "linux", "abc", false},
      {false, nullptr, "abc", true},
  };
  for (const auto& c : cases) {
    // Both strings may be null here, and streaming a null char pointer is undefined, hence the "-"
    // in the message.
    EXPECT_EQ(Pictures(c.letters, c.term, c.wt), c.want)
        << c.letters << " " << (c.term ? c.term : "-") << " " << (c.wt ? c.wt : "-");
  }
}

// put returns the column after the text, so calls can be chained along a row. Wide characters
// count twice: "🐜 " from column 10 ends at 10 + 2 + 1 = 13.
TEST_F(UITest, PutAdvancesByDisplayWidth) {
  EXPECT_EQ(u->put(3, 0, "ab", styleNormal), 5);
  EXPECT_EQ(u->put(7, 0, "◆ ", styleNormal), 9);
  EXPECT_EQ(u->put(10, 0, "🐜 ", styleNormal), 13);
  EXPECT_EQ(u->put(0, 1, "a\x1b[31mb", styleNormal), 7) << "a control character takes a column";
  EXPECT_EQ(scr->At(1, 1), text::Replacement);
  // row gives UTF-8 bytes, not columns: 1 for "a", 3 for U+FFFD, 4 for "[31m" and 1 for "b" make
  // the 9 taken here.
  EXPECT_EQ(row(1).substr(0, 9), "a\xEF\xBF\xBD[31mb") << "the escape shows as a mark";
  EXPECT_EQ(u->put(0, 2, "x\xff", styleNormal), 2) << "a broken byte is one U+FFFD";
}

// The start is (width - text width) / 2 and may be negative: 100 columns on 80 start at -10, so
// ten are lost at either side. An odd remainder goes to the right, as (79 - 10) / 2 = 34 shows.
TEST_F(UITest, CenterRoundsTowardZeroAndLetsEdgesFallOff) {
  std::string ten = "0123456789";
  u->center(0, ten, styleNormal);
  EXPECT_EQ(ColumnOf(*scr, 0, ten), 35);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  u->center(1, hundred, styleNormal);
  EXPECT_EQ(row(1), hundred.substr(10, 80)) << "columns 10 to 89 of the text show";
  make(79, 24);
  u->center(0, ten, styleNormal);
  EXPECT_EQ(ColumnOf(*scr, 0, ten), 34);
  u->center(1, "🐜", styleNormal);
  EXPECT_EQ(ColumnOf(*scr, 1, "🐜"), 38) << "(79 - 2) / 2";
}

// With letters, an unknown animal gets the same label as the first one in the table instead of an
// empty string.
TEST_F(UITest, AnimalLabelFollowsThePictureSwitch) {
  EXPECT_EQ(u->animalLabel(proto::Animals[0]), "Mr");
  EXPECT_EQ(u->animalLabel("neznámé"), "Mr");
  make(80, 24, true);
  EXPECT_EQ(u->animalLabel("liska"), "🦊");
}

TEST_F(UITest, NameScreenAt80x24) {
  u->draw();
  // One draw must show the screen once, as a whole frame.
  EXPECT_EQ(scr->Shows(), 1);
  EXPECT_EQ(ColumnOf(*scr, 4, "▀█▀ █▄ ▄█"), 26) << "the 27-column title from row 4";
  EXPECT_EQ(text::Width(logoArt[0]), 27);
  EXPECT_EQ(text::Width(logoArt[1]), 27);
  EXPECT_EQ(scr->StyleAt(26, 4), styleTitle);
  EXPECT_GE(ColumnOf(*scr, 6, "kopej, hledej, najdi kamarády"), 0);
  EXPECT_EQ(RowOf(*scr, "Jak se jmenuješ?"), 9);
  EXPECT_TRUE(scr->StyleAt(ColumnOf(*scr, 9, "Jak"), 9).Bold);
  // An empty field: a blank, the cursor and 16 blanks, 18 columns centred.
  EXPECT_EQ(ColumnOf(*scr, 11, " ▏                "), 31);
  EXPECT_EQ(scr->StyleAt(31, 11), styleHighlight);
  EXPECT_EQ(scr->StyleAt(48, 11), styleHighlight);
  EXPECT_EQ(scr->StyleAt(49, 11), styleNormal);
  EXPECT_EQ(RowOf(*scr, "Vyber si zvíře šipkami ← →"), 14);
  // The labels stand 5 columns apart from column 20. The style is read at 21 + 5 * i, the first
  // letter after the label's leading blank, and at first the highlight is on animal 0.
  for (int i = 0; i < 8; ++i) {
    std::string label(proto::Animals[i].Letters);
    EXPECT_EQ(ColumnOf(*scr, 16, " " + label + " "), 20 + 5 * i) << label;
    EXPECT_EQ(scr->StyleAt(21 + 5 * i, 16), i == 0 ? styleHighlight : styleNormal);
  }
  EXPECT_EQ(RowOf(*scr, "Mravenec"), 18);
  EXPECT_EQ(RowOf(*scr, "Enter = dál"), 21);

  // Two steps right from animal 0 choose animal 2, whose label has its first letter at 21 + 5 * 2
  // = 31.
  u->key(Press(term::Key::Right));
  u->key(Press(term::Key::Right));
  type("Žofie Nováková12");
  u->draw();
  EXPECT_EQ(scr->StyleAt(31, 16), styleHighlight) << "the third animal is chosen";
  EXPECT_EQ(scr->StyleAt(21, 16), styleNormal);
  EXPECT_EQ(RowOf(*scr, "Jezevec"), 18);
  // 16 characters with the leading blank and the cursor are again 18 columns, so the full field
  // starts at 31 just like the empty one.
  EXPECT_EQ(ColumnOf(*scr, 11, " Žofie Nováková12▏"), 31) << "16 characters, no blanks after";
}

// With 15 rows the title moves from row 4 to row 1 and the rest moves up by the same 3: the
// question from 9 to 6, the animals from 16 to 13. The last line would go from 21 to 18, past the
// bottom row 14, and is simply not seen.
TEST_F(UITest, NameScreenOnLowAndPictureScreens) {
  make(80, 15, true);
  u->draw();
  EXPECT_EQ(ColumnOf(*scr, 1, "▀█▀"), 26) << "top is at least 1";
  EXPECT_EQ(RowOf(*scr, "Jak se jmenuješ?"), 6);
  EXPECT_EQ(RowOf(*scr, "Enter = dál"), -1) << "row 18 is below the screen";
  EXPECT_EQ(ColumnOf(*scr, 13, " 🐜 "), 20);
  EXPECT_EQ(ColumnOf(*scr, 13, " 🦔 "), 55) << "pictures keep the letters' places";
}

TEST_F(UITest, RoomsScreenWithoutRooms) {
  type("Ája");
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<roomsMode>());
  std::string dots[] = {"", ".", "..", "..."};
  for (int k = 0; k < 4; ++k) {
    // The number of dots is the whole seconds modulo 4, and the base is a multiple of 4 seconds.
    // Adding 999 tests the last millisecond of each second, so the one added after the loop must
    // turn three dots back into none.
    now = 1'700'000'000'000 + k * 1000 + 999;
    u->draw();
    // The text has 23 columns and three blanks follow the dots, which gives 26 + k columns to
    // centre: x is 27, 26, 26 and 25.
    int x = (80 - 26 - k) / 2;
    EXPECT_EQ(ColumnOf(*scr, 9, "Hledám místnosti v síti" + dots[k] + "   "), x) << k;
    EXPECT_EQ(scr->StyleAt(x, 9), styleHint);
  }
  now += 1;
  u->draw();
  EXPECT_EQ(ColumnOf(*scr, 9, "Hledám místnosti v síti   "), 27) << "after three dots, none";
  EXPECT_EQ(ColumnOf(*scr, 7, "Mr Ája – vyber místnost"), 28);
  EXPECT_TRUE(scr->StyleAt(28, 7).Bold);
  EXPECT_EQ(row(10).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(row(11).find_first_not_of(' '), std::string::npos);
  // With no room heard, the address is selected: Enter there cannot found a room.
  EXPECT_EQ(ColumnOf(*scr, 12, "  ＋ Založit novou místnost"), 16);
  EXPECT_EQ(ColumnOf(*scr, 13, "▶ ⌨ Napsat adresu ručně"), 16);
  // The selected entry is a green bar of at least 48 columns; the other stays plain.
  EXPECT_EQ(scr->StyleAt(16, 13), styleHighlight);
  EXPECT_EQ(scr->StyleAt(63, 13), styleHighlight);
  EXPECT_EQ(scr->StyleAt(64, 13), styleNormal);
  EXPECT_EQ(scr->StyleAt(20, 12), styleNormal);
  EXPECT_EQ(RowOf(*scr, "↑ ↓ = vybrat · Enter = připojit · Esc = zpět"), 22);

  // The list starts at (width - 48) / 2 but not left of column 2: 54 gives 3, 53 gives 2, and 20
  // would be negative and is held at 2. The same screen is resized, so the interface stays on the
  // rooms.
  for (auto [w, x] : {std::pair{54, 3}, {53, 2}, {20, 2}, {200, 76}}) {
    scr->Resize(w, 24);
    u->draw();
    EXPECT_EQ(ColumnOf(*scr, 13, "▶ ⌨"), x) << "width " << w;
  }
}

// Rooms answered by fake responders on loopback addresses.
class RoomsTest : public UITest {
 protected:
  std::vector<std::unique_ptr<support::Responder>> rs;

  // Starts one responder for each address, then enters the rooms screen and waits until the finder
  // lists them all. The responders come first because the finder needs the port they share.
  void rooms(const std::vector<std::pair<std::string, std::vector<std::string>>>& script) {
    rs = support::onOnePort(script);
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(rs.size(), script.size());
    std::vector<std::string> targets;
    for (const auto& [ip, _] : script) targets.push_back(ip);
    int port = rs[0]->Port();
    Env env;
    // Port and targets are captured by value: the interface keeps the function after this helper
    // has returned, and references to its locals would dangle.
    env.newFinder = [port, targets] {
      return client::NewFinder({.ProbePort = port,
                                .Targets = [targets] { return targets; },
                                .Own = [] { return std::vector<std::string>{}; }});
    };
    make(80, 24, false, std::move(env));
    type("Ája");
    u->key(Press(term::Key::Enter));
    ASSERT_TRUE(support::Eventually([&] { return u->finder->Rooms().size() == script.size(); }));
  }
};

// The default port is the one addrOf expects in dialled addresses; change both together.
std::string reply(const std::string& name, int players, const std::string& phase, int port = 4747) {
  return proto::EncodeRoom({.Name = name, .Port = port, .Players = players, .Phase = phase});
}

// Names are fitted to 22 columns so that the addresses line up: the long one is clipped to 21
// characters and "…", while "Malá" is padded with 18 blanks.
TEST_F(RoomsTest, RoomLinesEntriesAndNotice) {
  rooms({{"127.0.0.1", {reply("Třída 3.B se jmenuje hodně dlouze", 1, "lobby")}},
         {"127.0.0.2", {reply("Malá", 12, "game")}}});
  u->notice = "Něco se nepovedlo.";
  u->draw();
  EXPECT_EQ(RowOf(*scr, "– vyber místnost"), 7);
  EXPECT_EQ(RowOf(*scr, "Hledám"), -1);
  EXPECT_EQ(ColumnOf(*scr, 9,
                     "▶ Třída 3.B se jmenuje …"
                     " 127.0.0.1 · 1 hráčů · čeká na start"),
            16);
  EXPECT_EQ(
      ColumnOf(*scr, 10, "  Malá" + std::string(18, ' ') + " 127.0.0.2 · 12 hráčů · hraje se"), 16);
  EXPECT_EQ(row(11).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(ColumnOf(*scr, 12, "  ＋ Založit novou místnost"), 16);
  EXPECT_EQ(ColumnOf(*scr, 13, "  ⌨ Napsat adresu ručně"), 16);
  EXPECT_EQ(scr->StyleAt(16, 9), styleHighlight);
  EXPECT_EQ(scr->StyleAt(16 + 47, 9), styleHighlight) << "room lines are 46 columns and wider";
  int nx = ColumnOf(*scr, 16, "Něco se nepovedlo.");
  EXPECT_EQ(nx, (80 - 18) / 2);
  EXPECT_EQ(scr->StyleAt(nx, 16), styleAlert);
  EXPECT_EQ(RowOf(*scr, "↑ ↓ = vybrat"), 22);
}

// The name comes from the network and holds terminal commands that would take effect if printed
// raw. The marker fills columns 16 and 17, so the first escape is the mark at 18 and the harmless
// rest of it starts at 19.
TEST_F(RoomsTest, EscapesInRoomNamesShowAsMarks) {
  rooms({{"127.0.0.1", {reply("\x1b]0;pwned\x07\x1b[2J", 1, "lobby")}}});
  u->draw();
  int x = ColumnOf(*scr, 9, "▶ ");
  ASSERT_EQ(x, 16);
  EXPECT_EQ(scr->At(18, 9), text::Replacement);
  EXPECT_EQ(ColumnOf(*scr, 9, "]0;pwned"), 19);
  for (int cx = 0; cx < 80; ++cx) EXPECT_FALSE(text::IsControl(scr->At(cx, 9))) << cx;
}

// Rooms "A" to "E" on 127.0.0.1 to 127.0.0.5, listed in that order; which of them answer is up
// to the test. Dialling only notes the address and fails; a room founded would open on free ports.
class RoomListTest : public UITest {
 protected:
  static constexpr std::string_view names = "ABCDE";
  std::vector<std::unique_ptr<support::Responder>> rs;
  std::vector<std::string> dialled;

  void SetUp() override {
    std::vector<std::pair<std::string, std::vector<std::string>>> script;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // An empty list of replies keeps the responder silent, so no room is listed until hear gives
      // it an answer.
      script.push_back({"127.0.0." + std::to_string(i + 1), {}});
    }
    rs = support::onOnePort(script);
    ASSERT_EQ(rs.size(), names.size());
    Env env;
    env.newFinder = [this] { return finder(); };
    env.gamePort = 0;
    env.probePort = 0;
    env.dial = [this](const std::string& addr, const std::string&, const std::string&,
                      const std::string&, client::DialOptions) {
      dialled.push_back(addr);
      return std::pair{std::unique_ptr<client::Client>(), make_error_code(std::errc::timed_out)};
    };
    make(80, 24, false, std::move(env));
    type("Ája");
    u->key(Press(term::Key::Enter));
  }
  std::unique_ptr<client::Finder> finder() {
    return client::NewFinder({.ProbePort = rs[0]->Port(),
                              .Targets =
                                  [] {
                                    return std::vector<std::string>{"127.0.0.1", "127.0.0.2",
                                                                    "127.0.0.3", "127.0.0.4",
                                                                    "127.0.0.5"};
                                  },
                              .Own = [] { return std::vector<std::string>{}; }});
  }
  static std::string addrOf(char room) {
    return "127.0.0." + std::to_string(names.find(room) + 1) + ":4747";
  }
  // From now on just these rooms answer, and the interface's next fetch lists just them. A room
  // stays listed for seconds after its last answer: a new finder forgets the others at once.
  void hear(std::string_view which) {
    // The replies change before the new finder starts, or it could still pick up a room that
    // should be silent.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<std::string> replies;
      if (which.find(names[i]) != std::string_view::npos) {
        replies.push_back(reply(std::string(1, names[i]), 1, "lobby"));
      }
      rs[i]->Reply(replies);
    }
    u->finder = finder();
    // The wait compares counts, so the letters in which must be different and all come from names.
    // For an empty list it holds at once.
    ASSERT_TRUE(support::Eventually([&] { return u->finder->Rooms().size() == which.size(); }))
        << which;
  }
  // What the highlight is on, as the player sees it: a room's name, "＋" or "⌨".
  std::string highlighted() {
    u->draw();
    std::string seen;
    for (int y = 0; y < scr->Size().second; ++y) {
      std::string r = row(y);
      auto at = r.find("▶ ");
      if (at == std::string::npos) continue;
      EXPECT_EQ(seen, "") << "a second highlight on row " << y;
      r.erase(0, at + std::string_view("▶ ").size());
      seen = r.substr(0, r.find(' '));
    }
    return seen;
  }
  // Any character other than '↑' counts as down.
  void press(char32_t k) { u->key(Press(k == U'↑' ? term::Key::Up : term::Key::Down)); }
};

TEST_F(RoomListTest, TheSelectionFollowsWhatWasChosenAndNeverFallsOnFounding) {
  struct step {
    std::string_view heard;  // the rooms that answer from now on
    std::string_view want;   // the highlight after the next fetch
  };
  // The entries run rooms, "＋", "⌨", and the arrows wrap around: from the first room "↑" lands on
  // the address. "↓↑" ends where it began, but turns the default into a choice made by key, which
  // the screen then follows.
  struct {
    const char* what;
    std::string_view heard;  // on entering the screen
    std::u32string_view keys;
    std::vector<step> steps;
  } cases[] = {
      {"no key: the first room, else the address",
       "",
       U"",
       {{"", "⌨"}, {"C", "C"}, {"BC", "B"}, {"C", "C"}, {"", "⌨"}}},
      {"rooms above a chosen room", "BC", U"↓", {{"ABC", "C"}, {"ABCD", "C"}}},
      {"a room above the chosen address", "B", U"↑", {{"AB", "⌨"}, {"", "⌨"}}},
      {"a chosen room gone: the room at its place", "ABC", U"↓", {{"AC", "C"}}},
      {"a chosen room gone: the last room", "AB", U"↓", {{"A", "A"}}},
      {"a chosen room gone: the address when no room is left", "B", U"↓↑", {{"", "⌨"}}},
      {"the room at its place stays it, until the chosen one is back",
       "ACD",
       U"↓",
       {{"AD", "D"}, {"ABD", "D"}, {"ABCD", "C"}}},
      {"the address in a gone room's place stays it",
       "B",
       U"↓↑",
       {{"", "⌨"}, {"A", "⌨"}, {"AB", "B"}}},
      {"founding chosen stays chosen", "A", U"↑↑", {{"", "＋"}, {"AB", "＋"}, {"B", "＋"}}},
      {"founding chosen from no room", "", U"↓", {{"A", "＋"}}},
  };
  for (const auto& c : cases) {
    hear(c.heard);
    // All cases share one interface, so leaving and entering again drops the choice the previous
    // case made.
    u->key(Press(term::Key::Esc));
    u->key(Press(term::Key::Enter));  // the screen anew: no key choice
    for (char32_t k : c.keys) press(k);
    for (const step& s : c.steps) {
      hear(s.heard);
      EXPECT_EQ(highlighted(), s.want) << c.what << ", then heard \"" << s.heard << "\"";
    }
  }
  // Moving the highlight and changing the list must neither dial nor found anything; that takes
  // Enter.
  EXPECT_TRUE(dialled.empty());
  EXPECT_FALSE(u->server);
}

TEST_F(RoomListTest, EnterWithoutAKeyJoinsTheFirstRoomOrOpensTheAddress) {
  ASSERT_EQ(highlighted(), "⌨");
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<addressMode>());
  EXPECT_FALSE(u->server) << "nothing founded";
  EXPECT_TRUE(dialled.empty());

  u->key(Press(term::Key::Esc));
  ASSERT_TRUE(u->showing<roomsMode>());
  hear("CD");  // the first rooms heard
  EXPECT_EQ(highlighted(), "C");
  // Nothing is drawn between this and Enter, so the key has to act on the rooms heard by now, B
  // first, and not on the C last shown.
  hear("BCD");
  u->key(Press(term::Key::Enter));
  EXPECT_EQ(dialled, std::vector<std::string>{addrOf('B')}) << "the first room when Enter came";
  EXPECT_FALSE(u->server);
}

TEST_F(RoomListTest, KeyChoicesLastForOneVisitOfTheScreen) {
  hear("AB");
  press(U'↓');
  u->key(Press(term::Key::Enter));
  EXPECT_EQ(dialled, std::vector<std::string>{addrOf('B')});
  EXPECT_EQ(u->notice, noticeDial(addrOf('B')));
  EXPECT_EQ(highlighted(), "B") << "a failed join stays on the screen and on the room";

  u->key(Press(term::Key::Esc));  // back to the name, and in again
  u->key(Press(term::Key::Enter));
  EXPECT_EQ(highlighted(), "A");

  press(U'↑');
  ASSERT_EQ(highlighted(), "⌨");
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<addressMode>());
  u->key(Press(term::Key::Esc));  // back from the address
  EXPECT_EQ(highlighted(), "A");

  // Up from the first room wraps to the address, and once more reaches founding. The list then
  // grows before Enter, which must not move the choice onto a room.
  press(U'↑');
  press(U'↑');
  ASSERT_EQ(highlighted(), "＋");
  hear("ABC");
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->server) << "founding chosen by key founds";
  // The first dial was the failed join to B; the second is the founder's own.
  EXPECT_EQ(dialled.size(), 2u) << "and the founder joins the room";
}

// The empty field is a blank, the cursor and 19 blanks: 21 columns from (80 - 21) / 2 = 29.
TEST_F(UITest, AddressScreenAt80x24) {
  u->show<addressMode>();
  u->notice = noticeDial("10.0.0.1");
  u->draw();
  EXPECT_EQ(ColumnOf(*scr, 6, "▀█▀"), 26);
  EXPECT_EQ(RowOf(*scr, "Napiš adresu počítače, kde běží místnost:"), 11);
  EXPECT_EQ(ColumnOf(*scr, 13, " ▏" + std::string(19, ' ')), 29) << "21 columns centred";
  EXPECT_EQ(scr->StyleAt(29, 13), styleHighlight);
  EXPECT_EQ(RowOf(*scr, "Třeba 192.168.1.10 – průvodce ji napsal na tabuli."), 15);
  int y = RowOf(*scr, "Na adresu 10.0.0.1 se nejde připojit. Je správně? Běží tam server?");
  EXPECT_EQ(y, 17);
  EXPECT_EQ(scr->StyleAt(ColumnOf(*scr, 17, "Na adresu"), 17), styleAlert);
  EXPECT_EQ(RowOf(*scr, "Enter = připojit · Esc = zpět"), 22);

  // 31 characters outgrow the padding, so the field widens to 33 columns with its blank and cursor
  // and is centred anew at (80 - 33) / 2 = 23.
  type("192.168.100.200:4747.abcdefghij");
  u->draw();
  EXPECT_EQ(ColumnOf(*scr, 13, " 192.168.100.200:4747.abcdefghij▏"), 23) << "no blanks after";
}

}  // namespace
}  // namespace tmavina::ui
