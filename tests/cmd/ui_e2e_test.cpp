// The real program in tmux, as a player meets it: typed keys in, the screen read back. The rooms
// are on the real ports, so these tests run alone.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"
#include "tests/support/arena.h"
#include "tests/support/eventually.h"
#include "tests/support/peer.h"
#include "tests/support/process.h"
#include "tests/support/room.h"
#include "text/text.h"

namespace tmavina {
namespace {

using namespace std::chrono_literals;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool haveTmux() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// A tmux server of its own with one window running a plain shell.
class Tmux {
 public:
  // A socket of its own for every instance: a server just told to quit may still hold the old.
  Tmux(int w, int h)
      : sock("tmavina-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++instances)),
        pidFile("/tmp/" + sock + ".pid") {
    run(tmux() + " -f /dev/null new-session -d -s e2e -x " + std::to_string(w) + " -y " +
        std::to_string(h) + " 'env -i PATH=/usr/bin:/bin HOME=/tmp bash --norc --noprofile'");
  }
  ~Tmux() {
    run(tmux() + " kill-server 2>/dev/null");
    std::remove(pidFile.c_str());
  }

  void keys(const std::string& k) { run(tmux() + " send-keys -t e2e " + k); }
  void text(const std::string& t) { run(tmux() + " send-keys -t e2e -l '" + t + "'"); }
  std::string screen() { return run(tmux() + " capture-pane -p -J -t e2e"); }
  // Waits until the screen shows what pred looks for.
  bool until(const std::function<bool(const std::string&)>& pred, std::chrono::seconds limit) {
    return support::Eventually([&] { return pred(screen()); }, limit, 100ms);
  }
  bool shows(const std::string& s, std::chrono::seconds limit = 10s) {
    return until([&](const std::string& scr) { return scr.find(s) != std::string::npos; }, limit);
  }
  bool gone(const std::string& s, std::chrono::seconds limit = 10s) {
    return until([&](const std::string& scr) { return scr.find(s) == std::string::npos; }, limit);
  }
  // Starts the program from the shell, with the exit status printed when it ends. A subshell
  // notes its process number and becomes the program.
  void start(const std::string& term, const std::string& args = "") {
    text("stty sane; export TERM=" + term + "; (echo $BASHPID >" + pidFile + "; exec " +
         TMAVINA_BIN + " " + args + "); echo KONEC=$?");
    keys("Enter");
  }
  // The program's process, once start has run it; 0 when that is not known.
  pid_t pid() {
    pid_t p = 0;
    std::ifstream(pidFile) >> p;
    return p;
  }
  // After the program ended: the shell answers with the status and the terminal is cooked again.
  void expectRestored(const std::string& status = "KONEC=0") {
    EXPECT_TRUE(shows(status + "\n")) << screen();
    text(
        "stty -a | grep -qw -- -icanon && echo SUROVY; stty -a | grep -qw -- -echo && echo "
        "NESLYSI; echo HOTO\"\"VO");
    keys("Enter");
    EXPECT_TRUE(shows("HOTOVO\n")) << screen();
    std::string s = screen();
    EXPECT_EQ(s.find("SUROVY\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("NESLYSI\n"), std::string::npos) << s;
  }

 private:
  static inline int instances = 0;
  std::string sock;
  std::string pidFile;
  std::string tmux() const { return "tmux -L " + sock; }
};

// A bot player in a process of their own, at addr.
support::Process bot(const std::string& addr) {
  return support::Process({TMAVINA_BOT, "-adresa", addr, "-pocet", "1"}, true);
}

// A room on the real ports, where the program finds it.
std::unique_ptr<server::Server> realRoom(std::function<std::int64_t()> seeds) {
  return support::ListeningRoom({.Name = "Třída E2E",
                                 .GamePort = proto::GamePort,
                                 .ProbePort = proto::ProbePort,
                                 .Seeds = std::move(seeds)});
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed; scripts/install-deps brings it";
  }
};

TEST_F(EndToEnd, NameRoomsJoinLeaveAndQuit) {
  auto srv = realRoom({});
  ASSERT_EQ(srv->Port(), proto::GamePort) << "the game port 4747 is taken";
  Tmux t(100, 30);
  t.start("xterm-256color");
  ASSERT_TRUE(t.shows("Jak se jmenuješ?")) << t.screen();
  t.text("Ája");
  t.keys("Right");
  ASSERT_TRUE(t.shows("Žížala")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.shows("Žž Ája – vyber místnost")) << t.screen();
  ASSERT_TRUE(t.shows("Třída E2E", 10s)) << "found by discovery\n" << t.screen();
  ASSERT_TRUE(t.shows("▶ Třída E2E")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.shows("V místnosti jsou:")) << t.screen();
  ASSERT_TRUE(t.shows("Žž Ája")) << t.screen();
  EXPECT_EQ(srv->Status().second, std::vector<std::string>{"🪱 Ája"});
  t.keys("Escape");
  ASSERT_TRUE(t.shows("Opravdu odejít z místnosti?")) << t.screen();
  t.text("a");
  ASSERT_TRUE(t.shows("Žž Ája – vyber místnost")) << t.screen();
  EXPECT_TRUE(t.gone("V místnosti jsou:"));
  t.keys("C-c");
  t.expectRestored();
}

// A signal to end: the terminal comes back first, then the program ends by that signal, so that
// the shell (and a session manager) learns why. SIGINT ends it as Ctrl+C does.
TEST_F(EndToEnd, SignalsEndTheInterfaceAndTheOverviewAsTheyEndOtherPrograms) {
  struct {
    const char* args;
    const char* running;  // shows once the program has the terminal
    int sig;
    const char* said;  // what the shell says of a program the signal ended; null: nothing
  } cases[] = {
      {"", "Jak se jmenuješ?", SIGTERM, "Terminated"},
      {"", "Jak se jmenuješ?", SIGHUP, "Hangup"},
      {"", "Jak se jmenuješ?", SIGINT, nullptr},
      {"server -prehled", "TMAVINA – přehled", SIGTERM, "Terminated"},
      {"server -prehled", "TMAVINA – přehled", SIGHUP, "Hangup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + strsignal(c.sig));
    Tmux t(100, 30);
    t.start("xterm-256color", c.args);
    ASSERT_TRUE(t.shows(c.running)) << t.screen();
    ASSERT_EQ(t.screen().find("Server nejde spustit"), std::string::npos) << "port 4747 is taken";
    ASSERT_GT(t.pid(), 0);
    ASSERT_EQ(kill(t.pid(), c.sig), 0);
    t.expectRestored("KONEC=" + std::to_string(c.said ? 128 + c.sig : 0));
    if (c.said) {
      EXPECT_TRUE(t.shows(c.said)) << "ended by the signal itself\n" << t.screen();
    }
  }
}

TEST_F(EndToEnd, UnusableTerminalIsAnErrorNotACrash) {
  Tmux t(100, 30);
  t.start("neznamy-terminal-xyz");
  EXPECT_TRUE(t.shows("KONEC=1")) << t.screen();
  std::string out = run(std::string(TMAVINA_BIN) + " </dev/null 2>&1 >/dev/null; echo \"=$?\"");
  EXPECT_NE(out.find("=1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Segmentation"), std::string::npos) << out;
}

TEST_F(EndToEnd, ARoundInAStandAloneRoomAndTwoInAFoundedOne) {
  {
    auto srv = realRoom([] { return 7; });
    ASSERT_EQ(srv->Port(), proto::GamePort) << "the game port 4747 is taken";
    Tmux t(120, 36);
    t.start("xterm-direct");
    ASSERT_TRUE(t.shows("Jak se jmenuješ?")) << t.screen();
    t.text("Ája");
    t.keys("Enter");
    ASSERT_TRUE(t.shows("▶ Třída E2E")) << "the first room is selected\n" << t.screen();
    t.keys("Up");  // from the first entry to the last: the address
    t.keys("Enter");
    ASSERT_TRUE(t.shows("Napiš adresu počítače")) << t.screen();
    t.text("127.0.0.1");
    t.keys("Enter");
    ASSERT_TRUE(t.shows("V místnosti jsou:")) << t.screen();
    ASSERT_TRUE(t.shows("Čekáme, až průvodce spustí hru…")) << t.screen();
    auto bots = bot("127.0.0.1");
    ASSERT_TRUE(t.shows("Bot")) << t.screen();
    srv->Start();  // what the guide's Enter at the console does
    ASSERT_TRUE(t.shows("TMAVINA  ")) << t.screen();
    EXPECT_TRUE(t.shows("parta 1/2")) << t.screen();
    EXPECT_TRUE(t.shows("SETKÁNÍ: 0")) << t.screen();
    EXPECT_TRUE(t.shows("šipky nebo WASD = kopej · Esc = odejít")) << t.screen();
    EXPECT_TRUE(t.shows("SETKÁNÍ!", 120s)) << t.screen();
    EXPECT_TRUE(t.shows("VŠICHNI SE NAŠLI!", 30s)) << t.screen();
    EXPECT_TRUE(t.shows("Čekáme na další kolo…")) << t.screen();
    t.keys("C-c");
    t.expectRestored();
  }
  // A founded room: the founder starts the rounds.
  Tmux t(120, 36);
  t.start("tmux-256color");
  ASSERT_TRUE(t.shows("Jak se jmenuješ?")) << t.screen();
  t.text("Bára");
  t.keys("Enter");
  ASSERT_TRUE(t.shows("▶ ⌨ Napsat adresu ručně")) << "no room heard\n" << t.screen();
  t.keys("Up");  // from the address to founding
  t.keys("Enter");
  ASSERT_TRUE(t.shows("Jsi zakladatel místnosti.")) << t.screen();
  ASSERT_TRUE(t.shows("Místnost – Bára")) << t.screen();
  auto bots = bot("127.0.0.1");
  ASSERT_TRUE(t.shows("Bot")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.shows("parta 1/2")) << t.screen();
  ASSERT_TRUE(t.shows("VŠICHNI SE NAŠLI!", 150s)) << t.screen();
  EXPECT_TRUE(t.shows("Enter = další kolo")) << t.screen();
  t.keys("Enter");
  EXPECT_TRUE(t.gone("VŠICHNI SE NAŠLI!")) << t.screen();
  EXPECT_TRUE(t.shows("parta 1/2")) << "a new round\n" << t.screen();
  t.keys("C-c");
  t.expectRestored();
}

// The characters of the screen left of column `right`, rows top to bottom.
std::string leftOf(const std::string& screen, std::size_t right) {
  std::string out;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    auto row = text::Decode(std::string_view(screen).substr(at, end - at));
    row.resize(std::min(row.size(), right));
    out += text::Encode(row) + "\n";
    at = end + 1;
  }
  return out;
}

std::size_t count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The players on the overview's map left of column right: the letters between its top two and
// bottom two rows.
std::size_t lettersOnMap(const std::string& screen, std::size_t right) {
  std::string map = leftOf(screen, right);
  std::size_t rows = count(map, "\n");
  std::size_t n = 0, row = 0;
  for (char ch : map) {
    if (ch == '\n') ++row;
    if (row >= 2 && row + 2 < rows && std::isalnum(static_cast<unsigned char>(ch))) ++n;
  }
  return n;
}

// Whether a row of the screen holds text and nothing else.
bool aRowOfItsOwn(const std::string& screen, const std::string& text) {
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string row = screen.substr(at, end - at);
    std::size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
    if (first != std::string::npos && row.substr(first, last - first + 1) == text) return true;
    at = end + 1;
  }
  return false;
}

TEST_F(EndToEnd, AFullClassOn80x24) {
  auto srv = realRoom([] { return 11; });
  ASSERT_EQ(srv->Port(), proto::GamePort) << "the game port 4747 is taken";
  Tmux t(80, 24);
  t.start("xterm-256color");
  ASSERT_TRUE(t.shows("Jak se jmenuješ?")) << t.screen();
  t.text("Ája");
  t.keys("Enter");
  ASSERT_TRUE(t.shows("▶ Třída E2E")) << t.screen();
  t.keys("Up");
  t.keys("Enter");
  ASSERT_TRUE(t.shows("Napiš adresu počítače")) << t.screen();
  t.text("127.0.0.1");
  t.keys("Enter");
  ASSERT_TRUE(t.shows("Mr Ája")) << t.screen();
  support::Process bots({TMAVINA_BOT, "-adresa", "127.0.0.1", "-pocet", "29"}, true);
  // 30 in the lobby: 23 listed, the rest summed up, the lines below whole on rows of their own.
  ASSERT_TRUE(t.shows("… a další 7", 20s)) << t.screen();
  EXPECT_TRUE(t.shows("Mr Ája")) << t.screen();
  std::string lobby = t.screen();
  EXPECT_TRUE(aRowOfItsOwn(lobby, "Čekáme, až průvodce spustí hru…")) << lobby;
  EXPECT_TRUE(aRowOfItsOwn(lobby, "Esc = odejít")) << lobby;

  srv->Start();
  ASSERT_TRUE(t.shows("parta 1/30")) << t.screen();
  // Everybody on one spot meets at the next tick.
  server::ServerPeer::with(*srv, [](server::State& st) {
    const server::Player& first = st.players().begin()->second;
    const std::int64_t x = first.x, y = first.y;
    for (const auto& [id, p] : st.players()) support::Place(st, id, x, y);
  });
  ASSERT_TRUE(t.shows("VŠICHNI SE NAŠLI!", 30s)) << t.screen();
  EXPECT_TRUE(t.shows("… a další ")) << t.screen();
  EXPECT_TRUE(t.shows("Mr Ája" + std::string(14, ' ') + "◆ ")) << "the own row in the box\n"
                                                               << t.screen();
  EXPECT_TRUE(t.shows("Čekáme na další kolo…")) << t.screen();

  // Who comes after the end sees their own name, and no group and no hint.
  Tmux late(80, 24);
  late.start("xterm-256color");
  ASSERT_TRUE(late.shows("Jak se jmenuješ?")) << late.screen();
  late.text("Bára");
  late.keys("Right");
  late.keys("Enter");
  ASSERT_TRUE(late.shows("▶ Třída E2E")) << late.screen();
  late.keys("Enter");
  ASSERT_TRUE(late.shows("VŠICHNI SE NAŠLI!")) << late.screen();
  EXPECT_TRUE(late.shows(" TMAVINA  Žž Bára   ◆ 0")) << late.screen();
  std::string bar = late.screen().substr(0, late.screen().find('\n'));
  EXPECT_EQ(bar.find("parta"), std::string::npos) << bar;
  EXPECT_EQ(bar.find("kamarád"), std::string::npos) << bar;
  late.keys("C-c");
  late.expectRestored();
  t.keys("C-c");
  t.expectRestored();
}

TEST_F(EndToEnd, TheOverviewFollowsARoundAndReplaysIt) {
  Tmux t(120, 40);
  t.start("xterm-256color", "server -prehled -nazev \"Třída E2E\"");
  ASSERT_TRUE(t.shows(" TMAVINA – přehled  Třída E2E  ·  čekárna  ·  online: 0")) << t.screen();
  ASSERT_TRUE(t.shows("mapa: odkrytá")) << t.screen();
  ASSERT_EQ(t.screen().find("Server nejde spustit"), std::string::npos) << "port 4747 is taken";
  support::Process bots({TMAVINA_BOT, "-adresa", "127.0.0.1", "-pocet", "2"}, true);
  ASSERT_TRUE(t.shows("online: 2")) << t.screen();
  EXPECT_TRUE(t.shows("Bot2")) << "in the lobby's grid\n" << t.screen();

  t.keys("Enter");
  ASSERT_TRUE(t.shows("kolo běží 0:0")) << t.screen();
  // The map left of the panel, and both players on it as their groups' letters.
  EXPECT_TRUE(t.until([](const std::string& s) { return count(leftOf(s, 90), "▀") > 1000; }, 10s))
      << t.screen();
  EXPECT_TRUE(t.until(
      [](const std::string& s) {
        return s.find("SKUPINY  2") != std::string::npos && lettersOnMap(s, 90) == 2 &&
               s.find("A 1 Bot") != std::string::npos && s.find("B 1 Bot") != std::string::npos;
      },
      10s))
      << t.screen();
  t.keys("Enter");
  EXPECT_TRUE(t.shows("Hra běží. Pro nové kolo zmáčkni N.")) << t.screen();
  t.text("n");
  ASSERT_TRUE(t.shows("Začít nové kolo? Běžící kolo skončí. (A = ano, N = ne)")) << t.screen();
  t.text("n");
  EXPECT_TRUE(t.gone("Začít nové kolo?")) << t.screen();

  // Two bots that meet end the round.
  ASSERT_TRUE(t.shows("konec kola", 150s)) << t.screen();
  EXPECT_TRUE(t.shows("SETKÁNÍ  1")) << t.screen();
  EXPECT_TRUE(t.shows("Bot1 + Bot2")) << t.screen();
  EXPECT_TRUE(t.shows("Všichni se našli za ")) << t.screen();
  EXPECT_TRUE(t.shows("Krystaly:")) << t.screen();

  t.text("p");
  ASSERT_TRUE(t.shows("přehrávání ")) << t.screen();
  EXPECT_TRUE(t.gone("Všichni se našli za ")) << t.screen();
  EXPECT_TRUE(t.shows("Konec záznamu.", 30s)) << t.screen();
  EXPECT_TRUE(t.shows("SETKÁNÍ  1")) << "the meeting came back in the replay\n" << t.screen();
  t.text("x");
  EXPECT_TRUE(t.shows("Všichni se našli za ")) << t.screen();

  t.text("q");
  ASSERT_TRUE(t.shows("Opravdu vypnout místnost? (A = ano, N = ne)")) << t.screen();
  t.text("n");
  EXPECT_TRUE(t.gone("Opravdu vypnout místnost?")) << t.screen();
  t.text("Q");
  ASSERT_TRUE(t.shows("Opravdu vypnout místnost? (A = ano, N = ne)")) << t.screen();
  t.text("a");
  t.expectRestored();
}

TEST_F(EndToEnd, TheOverviewNeedsATerminal) {
  // Output into a pipe, input from nowhere: no room is opened.
  std::string out =
      run(std::string(TMAVINA_BIN) + " server -prehled </dev/null 2>&1; echo \"=$?\"");
  EXPECT_NE(out.find("Přehled potřebuje terminál.\n=1"), std::string::npos) << out;
}

}  // namespace
}  // namespace tmavina
