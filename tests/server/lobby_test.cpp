// The connection machinery and the lobby, through real sockets on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"
#include "tests/support/peer.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::server {
namespace {

using proto::PlayerInfo;

class Lobby : public ::testing::Test {
 protected:
  std::shared_ptr<support::LogLines> logs = std::make_shared<support::LogLines>();
  std::unique_ptr<Server> srv = support::ListeningRoom({.Token = "tajné", .Log = logs});

  std::vector<std::string> log() { return logs->All(); }

  // A connection that has greeted and read its "welcome" and "lobby".
  std::unique_ptr<Wire> greet(const std::string& name, const std::string& token = "") {
    auto w = Greeted(srv->Port(), name, token);
    EXPECT_EQ(w->next().T, "lobby");
    return w;
  }
};

TEST_F(Lobby, GreetingsReturningPlayersAndDisconnects) {
  Wire a(srv->Port());
  a.hello("Ann", "liska");
  proto::Msg w = a.next();
  EXPECT_EQ(w.T, "welcome");
  EXPECT_EQ(w.ID, 1);
  EXPECT_EQ(w.Room, "Třída");
  EXPECT_EQ(a.last.find("\"host\""), std::string::npos) << a.last;
  proto::Msg l = a.next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Room, "Třída");
  EXPECT_EQ(l.Phase, "lobby");
  EXPECT_EQ(l.Players, (std::vector<PlayerInfo>{{1, "Ann", "liska", true, 0, 1}}));

  auto b = std::make_unique<Wire>(srv->Port());
  b->hello("Bob", "slon");  // not an animal: the first one
  EXPECT_EQ(b->next().ID, 2);
  const std::vector<PlayerInfo> both{{1, "Ann", "liska", true, 0, 1},
                                     {2, "Bob", "mravenec", true, 0, 2}};
  EXPECT_EQ(b->next().Players, both);
  EXPECT_EQ(a.next().Players, both);

  b.reset();
  l = a.next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Players, (std::vector<PlayerInfo>{{1, "Ann", "liska", true, 0, 1},
                                                {2, "Bob", "mravenec", false, 0, 2}}));

  // Coming back under the same name in other case takes over the record, name as first written.
  Wire c(srv->Port());
  c.hello("  BOB ", "jezek");
  EXPECT_EQ(c.next().ID, 2);
  const std::vector<PlayerInfo> back{{1, "Ann", "liska", true, 0, 1},
                                     {2, "Bob", "jezek", true, 0, 2}};
  EXPECT_EQ(c.next().Players, back);
  EXPECT_EQ(a.next().Players, back);

  // The same name while its owner is online is another player; IDs are never reused.
  Wire d(srv->Port());
  d.hello("bob");
  EXPECT_EQ(d.next().ID, 3);
  EXPECT_EQ(d.next().Players.size(), 3u);

  auto [phase, labels] = srv->Status();
  EXPECT_EQ(phase, "lobby");
  EXPECT_EQ(labels, (std::vector<std::string>{"🦊 Ann", "🦔 Bob", "🐜 bob"}));

  auto lines = log();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("Přišel: 🦊 Ann (127.0.0.1:")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(")"));
  EXPECT_EQ(lines[2], "Odpojil se: Bob");
  EXPECT_TRUE(lines[3].starts_with("Přišel: 🦔 Bob (")) << lines[3];
}

TEST_F(Lobby, NamesAreTrimmedAndCutToSixteenCodePoints) {
  const struct {
    std::string sent, kept;
  } cases[] = {
      {"  Ann \t", "Ann"},
      {"   ", "Bezejmenný"},
      {"", "Bezejmenný"},
      {"Abcdefghijklmnopqrst", "Abcdefghijklmnop"},
      {"Žluťoučký kůň úp", "Žluťoučký kůň úp"},  // 16 code points, 22 bytes
      {"Příliš žluťoučký kůň", "Příliš žluťoučký"},
      {"a\x1b[2Jb", "a\x1b[2Jb"},  // the console escapes control characters, not the server
  };
  std::vector<std::unique_ptr<Wire>> conns;
  for (const auto& c : cases) {
    conns.push_back(std::make_unique<Wire>(srv->Port()));
    conns.back()->hello(c.sent);
    std::int64_t id = conns.back()->next().ID;
    proto::Msg l = conns.back()->next();
    ASSERT_EQ(l.Players.size(), conns.size());
    EXPECT_EQ(l.Players.back().ID, id);
    EXPECT_EQ(l.Players.back().Name, c.kept) << "sent " << c.sent;
  }
}

TEST_F(Lobby, TheTokenMakesTheHostAndOnlyTheHostStarts) {
  Wire a(srv->Port());
  a.hello("Ann", "", "tajné");
  proto::Msg w = a.next();
  EXPECT_TRUE(w.Host);
  a.next();
  auto b = greet("Bob");
  a.next();
  Wire c(srv->Port());
  c.hello("Cyril", "", "TAJNÉ");
  EXPECT_FALSE(c.next().Host);
  EXPECT_EQ(c.last.find("host"), std::string::npos) << c.last;
  c.next();
  b->next();
  a.next();

  // A later greeting with the token moves the host; the old one's "start" now does nothing.
  Wire d(srv->Port());
  d.hello("Dana", "", "tajné");
  EXPECT_TRUE(d.next().Host);
  b->next();
  a.next();  // read up, so that closing sends a clean end of stream after the "start"
  a.send({.T = "start"});
  a.close();
  proto::Msg l = b->next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Phase, "lobby");
  EXPECT_FALSE(l.Players[0].Online);

  d.send({.T = "start"});
  EXPECT_EQ(b->next().T, "start");
  EXPECT_EQ(b->next().T, "lobby");
}

TEST_F(Lobby, WithoutATokenNobodyIsHost) {
  srv = support::ListeningRoom({.Name = "Bez", .Log = logs});
  Wire a(srv->Port());
  a.hello("Ann");
  EXPECT_FALSE(a.next().Host);
  a.next();
  Wire b(srv->Port());
  b.hello("Bob", "", "x");
  EXPECT_EQ(b.next().T, "welcome");
  EXPECT_EQ(b.last.find("host"), std::string::npos) << b.last;
  b.next();
  a.next();
  b.send({.T = "start"});
  b.close();
  proto::Msg l = a.next();
  EXPECT_EQ(l.T, "lobby");
  EXPECT_EQ(l.Phase, "lobby");
}

TEST_F(Lobby, BadLinesAndEarlyMessagesAreIgnored) {
  Wire a(srv->Port());
  // Before "hello" nothing counts, not even a "start".
  a.raw("{\"t\":\"start\"}\n{\"t\":\"step\",\"d\":\"u\",\"seq\":1}\n");
  a.raw("[1,2]\nnot json\n{\"t\":\"hello\",\"name\":5}\n{\"t\":\"dance\"}\n\n");
  a.hello("Ann", "", "tajné");
  proto::Msg w = a.next();
  EXPECT_EQ(w.T, "welcome");
  EXPECT_EQ(w.ID, 1);
  EXPECT_EQ(a.next().Phase, "lobby");

  // Nothing answers these, and a second "hello" makes no second player.
  a.raw("[]\n{\"t\":\"step\",\"seq\":\"7\"}\n{garbage\n{\"t\":\"hello\",\"name\":\"Eve\"}\n");
  a.raw("{\"t\":\"welcome\",\"id\":9}\n\xff\xfe\n");
  a.raw("{\"t\":\"start\"}\r\n");
  proto::Msg s = a.next();
  EXPECT_EQ(s.T, "start");
  ASSERT_EQ(s.Players.size(), 1u);
  EXPECT_EQ(s.Players[0].Name, "Ann");
}

TEST_F(Lobby, LinesThatComeInPiecesAreJoined) {
  Wire a(srv->Port());
  // Each piece arrives on its own: the room must keep what it has of a line between reads,
  // whether the piece ends inside a line or carries the end of one and the start of the next.
  const std::vector<std::string> pieces = {"{\"t\":\"hel",    "lo\",\"name\":\"Ann\",\"tok",
                                           "en\":\"tajné\"}", "\n{\"t\":\"st",
                                           "art\"}\r",        "\n"};
  for (const std::string& p : pieces) {
    a.raw(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(a.next().T, "welcome");
  EXPECT_EQ(a.next().T, "lobby");
  proto::Msg s = a.next();
  EXPECT_EQ(s.T, "start");
  ASSERT_EQ(s.Players.size(), 1u);
  EXPECT_EQ(s.Players[0].Name, "Ann");
}

// A valid "hello" padded with an unknown key to exactly n bytes, line feed included.
std::string paddedHello(const std::string& name, std::size_t n) {
  std::string head = "{\"t\":\"hello\",\"name\":\"" + name + "\",\"pad\":\"";
  std::string tail = "\"}\n";
  return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

TEST_F(Lobby, LinesUpTo65536BytesAreReadAndLongerOnesDisconnect) {
  Wire a(srv->Port());
  a.raw(paddedHello("Ann", 65536));
  EXPECT_EQ(a.next().T, "welcome");
  EXPECT_EQ(a.next().T, "lobby");

  Wire b(srv->Port());
  b.raw(paddedHello("Bob", 65537));
  EXPECT_TRUE(b.closedByPeer());

  // A greeted player whose line runs on ends as a disconnect; the others carry on.
  auto c = greet("Cyril");
  a.next();
  c->raw(std::string(70000, 'x'));
  EXPECT_TRUE(c->closedByPeer());
  proto::Msg l = a.next();
  EXPECT_EQ(l.T, "lobby");
  ASSERT_EQ(l.Players.size(), 2u);
  EXPECT_FALSE(l.Players[1].Online);
  EXPECT_EQ(log().back(), "Odpojil se: Cyril");
}

TEST_F(Lobby, AClientThatNeverReadsIsCutOffWithoutSlowingOthers) {
  Wire slow(srv->Port(), 4096);
  slow.hello("Pomalý");
  auto fast = greet("Rychlý");
  // Big lines fill the kernel's buffers soon; after that the slow one's queue fills.
  const proto::Msg big{.T = "msg", .Text = std::string(16000, 'x')};
  const int batch = 16;
  std::optional<proto::Msg> lobby;
  for (int i = 0; i < 1000 && !lobby; ++i) {
    ServerPeer::with(*srv, [&](State& st) {
      for (int k = 0; k < batch; ++k) st.broadcast(big);
    });
    // The fast one gets every line, and the lobby of the slow one leaving.
    for (int got = 0; got < batch;) {
      proto::Msg m = fast->next();
      ASSERT_NE(m.T, "none");
      if (m.T == "lobby") {
        lobby = m;
      } else {
        ASSERT_EQ(m.Text, big.Text);
        ++got;
      }
    }
  }
  if (!lobby && srv->Status().second.size() == 1) lobby = fast->next();
  ASSERT_TRUE(lobby);
  auto lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Odpojil se: Pomalý"), lines.end());
  const proto::Msg& l = *lobby;
  EXPECT_EQ(l.T, "lobby");
  ASSERT_EQ(l.Players.size(), 2u);
  EXPECT_FALSE(l.Players[0].Online);
  EXPECT_TRUE(slow.closedByPeer());
}

TEST_F(Lobby, ATakenPortIsAnErrorAndTheDestructorClosesEverything) {
  auto second = Server::New("Druhá", "", srv->Port(), 0);
  second->Log = [](const std::string&) {};
  EXPECT_TRUE(second->Listen());

  auto a = greet("Ann");
  srv.reset();
  EXPECT_TRUE(a->closedByPeer());
}

}  // namespace
}  // namespace tmavina::server
