// Keys of every mode, and founding, joining and leaving rooms against real servers on loopback.
#include <atomic>
#include <csignal>
#include <thread>

#include "server/server.h"
#include "tests/cmd/ui_support.h"
#include "tests/support/client.h"
#include "tests/support/peer.h"
#include "tests/support/responder.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::ui {
namespace {

using namespace std::chrono_literals;
using support::Eventually;

// Each keystroke goes through App::key and the field is read back. Letters with diacritics and the
// Arabic digit ٣ are kept like plain ones, while punctuation, an emoji and the zero-width space
// leave the field as it was.
TEST_F(UITest, NameFieldAcceptsLettersDigitsSpaceAndDash) {
  struct {
    char32_t ch;
    bool kept;
  } cases[] = {
      {U'a', true},  {U'Ř', true},           {U'ř', true},  {U'7', true},       {U'٣', true},
      {U' ', true},  {U'-', true},           {U'_', false}, {U'+', false},      {U'.', false},
      {U':', false}, {U'\U0001F41C', false}, {U'!', false}, {U'\u200B', false},
  };
  for (const auto& c : cases) {
    // The field starts empty for each character, so its size of 1 or 0 speaks for that character
    // alone.
    u->name.clear();
    u->key(Rune(c.ch));
    EXPECT_EQ(u->name.size(), c.kept ? 1u : 0u) << static_cast<std::uint32_t>(c.ch);
  }
  u->name.clear();
  // Seventeen letters, a to q, against a limit of 16: the q is dropped and the first sixteen stay.
  type("abcdefghijklmnopq");
  EXPECT_EQ(nameText(), "abcdefghijklmnop") << "the 17th character is ignored";
  u->key(Press(term::Key::Backspace));
  EXPECT_EQ(nameText(), "abcdefghijklmno");
  u->name.clear();
  u->key(Press(term::Key::Backspace));
  EXPECT_TRUE(u->name.empty());
}

// The limit of 16 holds for typing, not for a name from the environment. This one has 25
// characters with its outer spaces, and the field must show them as they came.
TEST_F(UITest, NameFromTheEnvironmentIsKeptWholeAndTrimmedWhereUsed) {
  vars["TMAVINA_JMENO"] = "  Ája z Horní Dolní 123  ";
  // The fixture's first app was built before the variable was set, so a new one is needed to pick
  // it up.
  make(80, 24);
  EXPECT_EQ(nameText(), "  Ája z Horní Dolní 123  ");
  type("x");
  EXPECT_EQ(nameText(), "  Ája z Horní Dolní 123  ") << "no room past 16";
  // Ten characters off 25 leave 15, so of "xyz" just the x fits before the limit applies again.
  for (int i = 0; i < 10; ++i) u->key(Press(term::Key::Backspace));
  type("xyz");
  EXPECT_EQ(nameText(), "  Ája z Horní Dx") << "typing resumes below 16";
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<roomsMode>());
}

// The animal is an index from 0 to 7: Left from 0 goes to 7 and Right from 7 returns to 0. A
// refused Enter must not create the finder either.
TEST_F(UITest, AnimalsWrapAroundAndEnterNeedsANonBlankName) {
  u->key(Press(term::Key::Left));
  EXPECT_EQ(u->animal, 7);
  u->key(Press(term::Key::Right));
  EXPECT_EQ(u->animal, 0);
  u->key(Press(term::Key::Esc));
  EXPECT_TRUE(u->showing<nameMode>());
  type("   ");
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<nameMode>()) << "a name of spaces";
  EXPECT_FALSE(u->finder);
  type("Ája");
  u->notice = "staré";
  // A selection that no row has, so that the 1 expected below can come only from Enter setting it
  // anew.
  sel() = 5;
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<roomsMode>());
  EXPECT_EQ(sel(), 1) << "no room: the address, not founding";
  EXPECT_TRUE(u->notice.empty());
  // The raw pointer is kept to compare identity later: going back to the name and in again must
  // not replace the finder.
  client::Finder* f = u->finder.get();
  ASSERT_TRUE(f);
  u->key(Press(term::Key::Esc));
  EXPECT_TRUE(u->showing<nameMode>());
  u->key(Press(term::Key::Enter));
  EXPECT_EQ(u->finder.get(), f) << "one finder for the whole run";
}

// With no room heard the list has two rows, 0 for founding and 1 for the address. Down from 1
// therefore wraps to 0.
TEST_F(UITest, RoomsSelectionWrapsAround) {
  type("Ája");
  u->key(Press(term::Key::Enter));
  ASSERT_EQ(sel(), 1);
  u->key(Press(term::Key::Down));
  EXPECT_EQ(sel(), 0);
  u->key(Press(term::Key::Down));
  EXPECT_EQ(sel(), 1);
  u->key(Press(term::Key::Up));
  EXPECT_EQ(sel(), 0);
  u->key(Rune(U'x'));
  EXPECT_EQ(sel(), 0) << "typed characters mean nothing here";
  // Esc keeps the notice, unlike Enter on the name screen, which clears it.
  u->notice = "zůstane";
  u->key(Press(term::Key::Esc));
  EXPECT_TRUE(u->showing<nameMode>());
  EXPECT_EQ(u->notice, "zůstane");
}

TEST_F(UITest, AddressFieldAndItsKeys) {
  type("Ája");
  u->key(Press(term::Key::Enter));
  u->notice = "pryč";
  u->key(Press(term::Key::Enter));  // the address is selected while no room is heard
  ASSERT_TRUE(u->showing<addressMode>());
  EXPECT_TRUE(u->notice.empty());
  struct {
    char32_t ch;
    bool kept;
  } cases[] = {
      {U'7', true}, {U'.', true},  {U':', true},  {U'ř', true},  {U'-', true},
      {U'a', true}, {U' ', false}, {U'_', false}, {U'+', false}, {U'/', false},
  };
  for (const auto& c : cases) {
    addr().clear();
    u->key(Rune(c.ch));
    EXPECT_EQ(addr().size(), c.kept ? 1u : 0u) << static_cast<std::uint32_t>(c.ch);
  }
  addr().clear();
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<addressMode>()) << "Enter on an empty field does nothing";
  // One keystroke more than the 40 characters the field holds; the last is ignored.
  for (int i = 0; i < 41; ++i) u->key(Rune(U'1'));
  EXPECT_EQ(addr().size(), 40u);
  u->key(Press(term::Key::Backspace));
  EXPECT_EQ(addr().size(), 39u);
  u->notice = "zůstane";
  u->key(Press(term::Key::Esc));
  EXPECT_TRUE(u->showing<roomsMode>());
  EXPECT_EQ(u->notice, "zůstane");
  EXPECT_EQ(addr().size(), 39u) << "the typed address is kept";
}

TEST_F(UITest, WhileDiallingTheScreenSaysWhereToInsteadOfTheOldNotice) {
  // A dial that blocks: what the player looks at meanwhile is what the screen last showed.
  struct seen {
    // RowOf gives -1 for a text that is not on the screen, so -1 here means the dialling text was
    // missing.
    int row = -1;
    term::Style style;
    bool oldNotice = true;
  };
  std::vector<seen> during;
  Env env;
  // The screen is examined from inside the dial, the one moment when the waiting text can be seen.
  // The lambda reads scr through the fixture, so it looks at whatever screen is current when the
  // dial runs.
  env.dial = [&](const std::string& addr, const std::string&, const std::string&,
                 const std::string&, client::DialOptions) {
    seen s;
    s.row = RowOf(*scr, "Připojuji se k " + addr + "…");
    if (s.row >= 0) s.style = scr->StyleAt(ColumnOf(*scr, s.row, "Připojuji"), s.row);
    s.oldNotice = RowOf(*scr, "se nejde připojit") >= 0;
    during.push_back(s);
    return std::pair{std::unique_ptr<client::Client>(), make_error_code(std::errc::timed_out)};
  };
  make(80, 24, false, env);
  type("Ája");
  u->key(Press(term::Key::Enter));
  // Set by hand as if an earlier dial had failed. The next join must replace it before dialling,
  // not after.
  u->notice = noticeDial("10.0.0.1");
  // Two ways into the same dial: a direct join on the rooms screen, then Enter on the address
  // screen. Each has its notice on a row of its own, 16 and 17.
  u->join("10.0.0.2", "");  // from the rooms screen
  u->show<addressMode>();
  type("10.0.0.3");
  u->key(Press(term::Key::Enter));

  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].row, 16) << "the rooms screen's notice row";
  EXPECT_EQ(during[1].row, 17) << "the address screen's notice row";
  for (const seen& s : during) {
    EXPECT_EQ(s.style, styleHint);
    EXPECT_FALSE(s.oldNotice);
  }
  // Then the failure, as before.
  EXPECT_EQ(u->notice, noticeDial("10.0.0.3"));
  // A value left in connecting would keep the waiting text on the screen, so it must be empty once
  // the dial has returned.
  EXPECT_TRUE(u->connecting.empty());
  u->draw();
  EXPECT_EQ(RowOf(*scr, noticeDial("10.0.0.3")), 17);
  EXPECT_EQ(RowOf(*scr, "Připojuji"), -1);
}

// A join that fails draws "Připojuji se k …" while it dials; the loop must show the outcome
// without waiting for another key.
TEST_F(UITest, AFailedJoinShowsItsNoticeWithoutAnotherKey) {
  Env env;
  env.dial = [](const std::string&, const std::string&, const std::string&, const std::string&,
                client::DialOptions) {
    return std::pair{std::unique_ptr<client::Client>(), make_error_code(std::errc::timed_out)};
  };
  make(80, 24, false, env);
  type("Ája");
  u->key(Press(term::Key::Enter));
  u->key(Press(term::Key::Enter));  // the address, as no room is heard
  type("10.0.0.3");
  // Both events are queued before the loop starts. After Enter nothing but the signal follows, so
  // the outcome has to be drawn without a further key.
  scr->Push(Press(term::Key::Enter));
  scr->Push({.K = term::Event::Kind::Interrupt, .Signal = SIGTERM});
  EXPECT_EQ(loop(*u), SIGTERM);
  EXPECT_EQ(RowOf(*scr, noticeDial("10.0.0.3")), 17);
  EXPECT_EQ(RowOf(*scr, "Připojuji"), -1);
  // The second of the three is shown from inside the join, while the dial is running; the other
  // two belong to the loop.
  EXPECT_EQ(scr->Shows(), 3) << "the screen, the wait, the outcome";
}

TEST_F(UITest, CtrlCEndsEveryMode) {
  // The play screen is not in this list; JoiningByAddressAndLeavingWithTheQuestion tries Ctrl+C
  // there, with the question open.
  for (auto show : {&App::show<nameMode>, &App::show<roomsMode>, &App::show<addressMode>}) {
    (u.get()->*show)();
    // A false result from key is what tells the caller to end.
    EXPECT_FALSE(u->key(Press(term::Key::CtrlC)));
  }
}

TEST_F(UITest, LoopRedrawsRepaintsOnResizeAndEndsOnCtrlCOrASignal) {
  // The events are handled in order: J, the resize and o bring a frame each, which makes four with
  // the first. Ctrl+C ends the loop, so the x stays unread and the name is "Jo".
  scr->Push(Rune(U'J'));
  scr->Resize(100, 30);
  scr->Push(Rune(U'o'));
  scr->Push(Press(term::Key::CtrlC));
  scr->Push(Rune(U'x'));
  EXPECT_EQ(loop(*u), 0);
  EXPECT_EQ(nameText(), "Jo");
  EXPECT_EQ(scr->Syncs(), 1);
  EXPECT_EQ(scr->Shows(), 4) << "a frame at the start and after each event before Ctrl+C";
  EXPECT_EQ(ColumnOf(*scr, 14, " Jo▏"), (100 - 18) / 2) << "drawn for the new size";

  // SIGTERM and its kin are for the program to end by once the terminal is back; SIGINT ends it
  // as Ctrl+C does, and so does a terminal gone.
  for (auto [sig, want] : {std::pair{SIGTERM, SIGTERM}, {SIGINT, 0}, {0, 0}}) {
    // A fresh app and screen for each signal, so the count of frames and the name start from
    // nothing.
    make(80, 24);
    scr->Push({.K = term::Event::Kind::Interrupt, .Signal = sig});
    scr->Push(Rune(U'x'));
    EXPECT_EQ(loop(*u), want) << sig;
    EXPECT_EQ(scr->Shows(), 1);
    EXPECT_EQ(nameText(), "");
  }
}

// A room of its own on a free port, with the start of rounds counted.
class PlayTest : public UITest {
 protected:
  // Shared between the server, which writes the lines, and the test, which counts them, also while
  // the server is running.
  std::shared_ptr<support::LogLines> logs = std::make_shared<support::LogLines>();
  std::unique_ptr<server::Server> srv;

  // A round is counted by the line the server logs at its start, so an Enter that wrongly starts
  // one shows up as an extra line.
  std::size_t rounds() const { return logs->Count("Hra začala"); }
  void SetUp() override {
    UITest::SetUp();
    // A joiner who gives this token becomes the host; one with an empty token is a guest. The seed
    // source returns 42 each time.
    srv = support::ListeningRoom({.Token = "klíč", .Seeds = [] { return 42; }, .Log = logs});
    // Leaves the app on the rooms screen with the address selected, so a test can go on with Enter
    // or call join itself.
    type("Ája");
    u->key(Press(term::Key::Enter));
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(srv->Port()); }
  // Polls a condition on the app's client, because the server's messages arrive in their own time.
  // The app must have a client: the pointer is dereferenced on every try.
  template <typename F>
  bool until(F f) {
    return Eventually([&] { return f(*u->client); });
  }
};

TEST_F(PlayTest, JoiningByAddressAndLeavingWithTheQuestion) {
  u->key(Press(term::Key::Enter));
  // Port 1 stands for an address that refuses the connection. The app stays on the address screen
  // so that the player can correct it.
  type("127.0.0.1:1");
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<addressMode>());
  EXPECT_EQ(u->notice, noticeDial("127.0.0.1:1"));
  EXPECT_FALSE(u->client);

  // The refused address is still in the field, so it is replaced as a whole instead of being typed
  // after.
  addr() = text::Decode(address());
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<playMode>());
  ASSERT_TRUE(u->client);
  EXPECT_TRUE(u->notice.empty());
  // Joining returns before the room's messages have all been applied. The ID and the player list
  // are awaited before the server's own list is compared.
  ASSERT_TRUE(until(
      [](const client::Client& c) { return c.Latest()->ID != 0 && !c.Latest()->Players.empty(); }));
  EXPECT_EQ(srv->Status().second, std::vector<std::string>{"🐜 Ája"});

  // The question: arrows are ignored while it shows; N, n and Esc close it.
  for (term::Event close : {Rune(U'N'), Rune(U'n'), Press(term::Key::Esc)}) {
    u->key(Press(term::Key::Esc));
    ASSERT_TRUE(ask());
    u->key(Press(term::Key::Left));
    u->key(Rune(U'x'));
    u->key(Press(term::Key::Enter));
    EXPECT_TRUE(ask());
    // Left would be a step if the question let it through, so an empty wish shows that the client
    // never got it.
    EXPECT_EQ(client::TestAccess::Want(*u->client), "") << "no step wished";
    u->key(close);
    EXPECT_FALSE(ask());
  }
  EXPECT_EQ(rounds(), 0u);
  u->key(Press(term::Key::Esc));
  EXPECT_FALSE(u->key(Press(term::Key::CtrlC))) << "Ctrl+C during the question";
  for (char32_t yes : {U'A', U'a', U'Y', U'y'}) {
    // The first pass comes here with the question still open from the Ctrl+C check, the later ones
    // from the rooms screen. Showing the rooms first gives each join the same start.
    u->show<roomsMode>();
    u->join(address(), "");
    ASSERT_TRUE(u->showing<playMode>());
    u->key(Press(term::Key::Esc));
    // An old notice is planted so that clearing it on leaving can be seen.
    u->notice = "staré";
    u->key(Rune(yes));
    EXPECT_TRUE(u->showing<roomsMode>());
    EXPECT_FALSE(u->client);
    EXPECT_FALSE(ask());
    EXPECT_TRUE(u->notice.empty());
  }
  // The server learns of the closed connection a little after the client is gone, hence the
  // polling.
  EXPECT_TRUE(Eventually([&] { return srv->Status().second.empty(); })) << "the connection closed";
}

TEST_F(PlayTest, OnlyTheHostsEnterOutsideARoundStartsOne) {
  u->join(address(), "");
  ASSERT_TRUE(until([](const client::Client& c) { return c.Latest()->ID != 0; }));
  u->key(Press(term::Key::Enter));
  // A second app in the same process, drawing to the same screen; what counts here is its client.
  // The token passed to join makes it the host.
  auto host = std::make_unique<App>(*scr, false, u->env);
  host->name = text::Decode("Bára");
  host->join(address(), "klíč");
  ASSERT_TRUE(host->showing<playMode>());
  ASSERT_TRUE(Eventually([&] { return host->client->Latest()->Host; }));
  EXPECT_EQ(rounds(), 0u) << "a guest's Enter";
  host->key(Press(term::Key::Enter));
  ASSERT_TRUE(Eventually([&] { return rounds() == 1; }));
  ASSERT_TRUE(Eventually([&] { return host->client->Latest()->Phase == client::Phase::Game; }));
  // The guest's "start" may still be on its way; a step key in the lobby is ignored.
  ASSERT_TRUE(
      until([](const client::Client& c) { return c.Latest()->Phase == client::Phase::Game; }));
  // Movement keys go to the client in a round, and a step leaves after whatever Enter sent: once
  // the server reports the step dealt with, a round that Enter started would have shown.
  host->key(Press(term::Key::Enter));
  host->key(Rune(U'D'));
  u->key(Press(term::Key::Enter));
  u->key(Rune(U'D'));
  // One step dealt with per client. The steps are sent after both clients have seen the round
  // begin, as a step key in the lobby would be dropped and this would never become true.
  auto stepped = [](client::Client& c) { return client::TestAccess::Dealt(c) == 1; };
  ASSERT_TRUE(until(stepped));
  ASSERT_TRUE(Eventually([&] { return stepped(*host->client); }));
  EXPECT_EQ(rounds(), 1u) << "Enter during a round, by host or guest";
}

TEST_F(PlayTest, ABrokenConnectionReturnsToTheRoomsWithANotice) {
  u->join(address(), "");
  ASSERT_TRUE(until([](const client::Client& c) { return c.Latest()->ID != 0; }));
  // The question is open when the connection breaks, and it has to go together with the play
  // screen.
  ask() = true;
  srv.reset();
  ASSERT_TRUE(until([](const client::Client& c) { return c.Latest()->Err.has_value(); }));
  const int shows = scr->Shows();
  // The error waits in the client's view until a draw finds it. That one draw drops the client,
  // changes the screen and shows the result, so the count of shows grows by one.
  u->draw();
  EXPECT_TRUE(u->showing<roomsMode>());
  EXPECT_FALSE(u->client);
  EXPECT_FALSE(ask());
  EXPECT_EQ(u->notice, noticeBroken);
  EXPECT_EQ(RowOf(*scr, noticeBroken), 16) << "the rooms screen, drawn in the same frame";
  EXPECT_EQ(scr->Shows(), shows + 1);
}

// The classroom's fault: the room's server crashed, its last answers were still listed when the
// broken connection brought the player back, and once they aged out the next Enter, a retry,
// founded a room.
TEST_F(UITest, AfterABrokenConnectionTheRoomAgingOutLeavesTheAddressSelected) {
  auto srv = support::ListeningRoom();
  // Answers probes on the room's behalf, as the room's own probe port would.
  support::Responder advert(
      "127.0.0.1", 0,
      {proto::EncodeRoom({.Name = "Třída", .Port = srv->Port(), .Phase = proto::phase::Lobby})});
  // The finder ages its rooms by this clock, so the room stays listed until the test moves time
  // on.
  auto clock = std::make_shared<client::ManualClock>();
  Env env;
  env.newFinder = [&] {
    return client::NewFinder({.ProbePort = advert.Port(),
                              .Clock = clock,
                              .Targets = [] { return std::vector<std::string>{"127.0.0.1"}; },
                              .Own = [] { return std::vector<std::string>{}; }});
  };
  env.gamePort = 0;  // a room founded by mistake would open
  env.probePort = 0;
  make(80, 24, false, env);
  type("Ája");
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(Eventually([&] { return u->finder->Rooms().size() == 1; }));
  // Down and Up end on the row where they began, but the selection now counts as the player's own
  // choice.
  u->key(Press(term::Key::Down));
  u->key(Press(term::Key::Up));  // the room, chosen by key
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<playMode>()) << u->notice;

  // The room is gone while the responder still answers for it, so the list goes on offering a room
  // that cannot be joined.
  srv.reset();
  ASSERT_TRUE(Eventually([&] { return u->client->Latest()->Err.has_value(); }));
  u->draw();
  ASSERT_TRUE(u->showing<roomsMode>());
  EXPECT_EQ(u->notice, noticeBroken);
  EXPECT_GE(ColumnOf(*scr, 9, "▶ Třída"), 0) << "still listed";

  advert.Reply({});
  // Time moves 5 s on every try, so a late answer from before the responder fell silent ages out
  // as well.
  ASSERT_TRUE(Eventually([&] {
    clock->Advance(5s);
    return u->finder->Rooms().empty();
  }));
  u->draw();
  EXPECT_EQ(ColumnOf(*scr, 12, "  ＋ Založit novou místnost"), 16);
  EXPECT_EQ(ColumnOf(*scr, 13, "▶ ⌨ Napsat adresu ručně"), 16);
  // With the room's row gone, the address must be selected. Had the selection slid to founding,
  // this Enter would open a server.
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<addressMode>());
  EXPECT_FALSE(u->server);
}

TEST_F(PlayTest, ALatecomerSeesTheRoundThatEndedAndThemselves) {
  // Ann and Bob are players 1 and 2 by order of joining; the calls below rely on these ids.
  auto ann = server::Greeted(srv->Port(), "Ann");
  auto bob = server::Greeted(srv->Port(), "Bob");
  srv->Start();
  ann->until("start");
  // A round of 57 s, ended by Ann and Bob meeting.
  server::ServerPeer::with(*srv, [](server::State& st) {
    support::StartedAgo(st, 57s);
    const server::Player& bob = st.players().at(2);
    // Ann is put on Bob's cell, so the two meet and, being the whole room, end the round.
    support::Place(st, 1, bob.x, bob.y);
  });
  ann->until("end");

  u->join(address(), "");
  ASSERT_TRUE(u->showing<playMode>());
  // The elapsed time is 0 until a round's end is known, so a nonzero value means the latecomer has
  // been told of it.
  ASSERT_TRUE(until([](const client::Client& c) { return c.Latest()->Elapsed != 0; }));
  u->draw();
  EXPECT_GE(RowOf(*scr, "Celá síť je propojená za 0:57"), 0);
  // The round's "end" lists Ann and Bob only; Ája is in the room all the same, on no side of it.
  EXPECT_EQ(ColumnOf(*scr, 0, "  Mr Ája   ◆ 0   "), 8) << row(0);
  EXPECT_EQ(row(0).find("parta"), std::string::npos) << row(0);
  EXPECT_EQ(row(0).find("kamarád"), std::string::npos) << row(0);
  int box = RowOf(*scr, "VŠICHNI SE NAŠLI!");
  bool listed = false;
  // The search starts at the box's title, since the status bar on row 0 names the player too.
  // Without a box its row is -1, the loop does not run and the check fails.
  for (int y = box; y > 0 && y < 24; ++y) listed = listed || ColumnOf(*scr, y, "Mr Ája ") >= 0;
  EXPECT_TRUE(listed) << "in the end box too";

  // The next round is Ája's as well.
  srv->Start();
  ASSERT_TRUE(
      until([](const client::Client& c) { return c.Latest()->Phase == client::Phase::Game; }));
  u->draw();
  EXPECT_GE(ColumnOf(*scr, 0, "  Mr Ája   ◆ 0   parta 1/3   "), 8) << row(0);
}

TEST_F(UITest, FoundingTwiceMakesOneRoomAndASecondProgramGetsTheNotice) {
  Env env;
  env.gamePort = 0;
  env.probePort = 0;
  // Captured by reference: the app asks for the addresses through env, so changing this list later
  // changes the answer.
  std::vector<std::string> ips = {"192.168.1.10", "10.0.0.5"};
  env.playerIPs = [&] { return ips; };
  vars["TMAVINA_JMENO"] = "  Ája  ";
  make(80, 24, false, env);
  u->key(Press(term::Key::Enter));
  u->key(Press(term::Key::Up));  // from the address to "＋ Založit novou místnost": no rooms found
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<playMode>()) << u->notice;
  ASSERT_TRUE(u->server);
  // Kept to check that founding again returns to the running server instead of opening another.
  server::Server* first = u->server.get();
  EXPECT_EQ(first->Room, "Místnost – Ája");
  EXPECT_EQ(first->Token.size(), 16u);
  // The app keeps the room's token, and with it the founder is the host again after leaving and
  // coming back.
  EXPECT_EQ(u->token, first->Token);
  ASSERT_TRUE(Eventually([&] { return u->client->Latest()->Host; }))
      << "the founder is the room's host";
  EXPECT_EQ(first->Status().second, std::vector<std::string>{"🐜 Ája"});
  // The founder's lobby says where the others find the room.
  u->draw();
  EXPECT_EQ(RowOf(*scr, "server: 127.0.0.1:"), 8);
  EXPECT_EQ(RowOf(*scr, "pro ostatní: 192.168.1.10 · 10.0.0.5"), 9);
  EXPECT_EQ(scr->StyleAt(ColumnOf(*scr, 9, "pro ostatní"), 9), styleHint);
  // The line is 36 columns wide: 13 for the label, 12 and 8 for the addresses and 3 for the
  // separator. Centred in 80 it starts at column 22.
  EXPECT_EQ(ColumnOf(*scr, 9, "pro ostatní"), (80 - 36) / 2);

  ips.clear();  // the laptop went off the network meanwhile
  u->key(Press(term::Key::Esc));
  u->key(Rune(U'a'));
  // Leaving puts the selection back on the address, and Down wraps from there to founding.
  u->key(Press(term::Key::Down));
  u->key(Press(term::Key::Enter));
  ASSERT_TRUE(u->showing<playMode>());
  EXPECT_EQ(u->server.get(), first) << "the same room again";
  ASSERT_TRUE(Eventually([&] { return u->client->Latest()->Host; }));
  u->draw();
  EXPECT_EQ(RowOf(*scr, "pro ostatní: jen tento počítač (bez sítě)"), 9);

  // Another program on the same ports.
  term::MemoryScreen other(80, 24);
  // A copy of the same settings, but with the port the first room already holds, so opening a
  // second server must fail.
  Env taken = u->env;
  taken.gamePort = first->Port();
  App second(other, false, taken);
  second.key(Press(term::Key::Enter));
  second.key(Press(term::Key::Up));
  second.key(Press(term::Key::Enter));
  EXPECT_TRUE(second.showing<roomsMode>());
  EXPECT_FALSE(second.server);
  EXPECT_EQ(second.notice, noticeHostFailed);
  second.draw();
  EXPECT_EQ(RowOf(other, noticeHostFailed), 16);
}

TEST_F(UITest, NoTokenNoRoom) {
  Env env;
  env.gamePort = 0;
  env.probePort = 0;
  // No value stands for a failure to make a token. Founding has to stop there, before a server
  // exists.
  env.newToken = [] { return std::optional<std::string>(); };
  make(80, 24, false, env);
  type("Ája");
  u->key(Press(term::Key::Enter));
  u->key(Press(term::Key::Down));
  u->key(Press(term::Key::Enter));
  EXPECT_TRUE(u->showing<roomsMode>());
  EXPECT_FALSE(u->server);
  EXPECT_EQ(u->notice, noticeNoToken);
}

}  // namespace
}  // namespace tmavina::ui
