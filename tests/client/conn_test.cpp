// The client's connection against a scripted server: greeting, framing, bad input, pacing on
// the wire and the ways a connection ends.
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "tests/support/client.h"
#include "tests/support/loopback.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using proto::Msg;
using support::Eventually;

constexpr const char* gone = "spojení se serverem se přerušilo";
constexpr const char* silent = "spojení se serverem se přerušilo (server 10 s neposlal nic)";

TEST(HostPort, AddsTheGamePortWhenNoneIsGiven) {
  using HP = std::pair<std::string, std::uint16_t>;
  struct Case {
    const char* addr;
    std::optional<HP> want;
  };
  for (const Case& k :
       {Case{"192.0.2.7", HP{"192.0.2.7", 4747}}, Case{"sklep.local", HP{"sklep.local", 4747}},
        Case{"localhost:5000", HP{"localhost", 5000}}, Case{"[::1]:4700", HP{"::1", 4700}},
        Case{"::1", HP{"::1", 4747}}, Case{"fe80::1%eth0", HP{"fe80::1%eth0", 4747}},
        Case{"10.0.0.1:", std::nullopt}, Case{"10.0.0.1:http", std::nullopt},
        Case{"", std::nullopt}}) {
    EXPECT_EQ(HostPort(k.addr), k.want) << k.addr;
  }
}

TEST(Dial, RefusedPortGivesAnErrorAndNoClient) {
  auto [c, err] = Dial("127.0.0.1:" + std::to_string(support::ClosedPort()), "Ája", "mys", "");
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(err, asio::error::connection_refused);
}

TEST(Dial, GivesUpAfterThreeSeconds) {
  // A listener that never accepts and has a full backlog drops further handshakes.
  asio::io_context io;
  asio::ip::tcp::acceptor a(io);
  a.open(asio::ip::tcp::v4());
  a.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
  a.listen(0);
  std::string addr = "127.0.0.1:" + std::to_string(a.local_endpoint().port());
  // Asynchronous connects send their handshakes at once and, never run, never wait for them.
  std::vector<asio::ip::tcp::socket> fill;
  fill.reserve(4);
  for (int i = 0; i < 4; ++i) {
    fill.emplace_back(io).async_connect(a.local_endpoint(), [](std::error_code) {});
  }
  auto t0 = std::chrono::steady_clock::now();
  auto [c, err] = Dial(addr, "Ája", "mys", "");
  auto took = std::chrono::steady_clock::now() - t0;
  fill.clear();
  if (c) GTEST_SKIP() << "this kernel accepted the handshake anyway";
  EXPECT_EQ(err, asio::error::timed_out);
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 10s);
}

class Conn : public ::testing::Test {
 protected:
  FakeServer server;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Client> c;
  std::atomic<int> changes{0};  // views announced

  void dial(const std::string& token = "") {
    auto [cl, err] = Dial(server.Addr(), "Ája", "liska", token,
                          {.Clock = clock, .Changed = [this] { ++changes; }});
    ASSERT_FALSE(err) << err.message();
    ASSERT_NE(cl, nullptr);
    c = std::move(cl);
    ASSERT_TRUE(server.WaitLines(1));
  }
  bool until(const std::function<bool()>& pred) {
    return Eventually([&] { return pred(); });
  }
  std::string err() { return c->Latest()->Err.value_or("(none)"); }
  // A tick that puts player 1 at (x, 1), waited for until applied: the client has then taken
  // the time of that line before the test moves the clock on.
  void tick(std::int64_t x) {
    server.Send({.T = "tick", .Pos = {{.ID = 1, .X = x, .Y = 1, .Group = 1, .Online = true}}});
    ASSERT_TRUE(until([&] { return c->Latest()->Me() && c->Latest()->Me()->X == x; }));
  }
  // Whether the connection is still up after the silence check has had time to look at least
  // once since the clock last moved (it looks twice a second).
  bool stillUp() {
    std::this_thread::sleep_for(1500ms);
    return !c->Latest()->Err.has_value();
  }
  // The silence check ends the connection as any broken one ends: with the reason, and the
  // socket closed.
  void expectSilenceEnds() {
    ASSERT_TRUE(until([&] { return c->Latest()->Err.has_value(); }));
    EXPECT_EQ(err(), silent);
    EXPECT_TRUE(Eventually([&] { return server.Ended(); }));
  }
};

TEST_F(Conn, GreetsFirstAndReportsTheServerAddress) {
  dial("abc123");
  EXPECT_EQ(json::parse(server.Lines()[0]),
            json({{"t", "hello"}, {"name", "Ája"}, {"animal", "liska"}, {"token", "abc123"}}));
  EXPECT_EQ(c->Addr(), server.Addr());
  c->Start();
  ASSERT_TRUE(server.WaitLines(2));
  EXPECT_EQ(server.Lines()[1], R"({"t":"start"})");
}

TEST_F(Conn, DialsAHostName) {
  auto [cl, err] = Dial("localhost:" + std::to_string(server.Port()), "Ája", "liska", "");
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(cl->Addr(), server.Addr());
  EXPECT_TRUE(server.WaitLines(1));
}

TEST_F(Conn, GreetingWithoutATokenLeavesItOut) {
  dial();
  EXPECT_EQ(json::parse(server.Lines()[0]),
            json({{"t", "hello"}, {"name", "Ája"}, {"animal", "liska"}}));
}

TEST_F(Conn, BadLinesAreSkippedAndFramingIsForgiving) {
  dial();
  server.Write("nesmysl\n");
  server.Write("[1,2]\n");
  server.Write(R"({"t":"welcome","id":"7"})"
               "\n");  // wrong type
  server.Write("\n");
  server.Write(R"({"t":"msg","text":"a"})"
               "\r\n");
  server.Write(R"({"t":"mystery","x":1})"
               "\n");
  server.Write(R"({"room":"Sklep","t":"welcome","id":3,"extra":[1]})"
               "\n");
  ASSERT_TRUE(until([&] { return c->Latest()->ID == 3; }));
  EXPECT_EQ(c->Latest()->Room, "Sklep");
  EXPECT_EQ(c->Latest()->Texts, std::vector<std::string>{"a"});
  EXPECT_FALSE(c->Latest()->Err);
}

TEST_F(Conn, LineOfExactlyTheLimitIsReadAndALongerOneEndsTheConnection) {
  dial();
  std::string head = R"({"t":"msg","text":")", tail = "\"}\n";
  std::string fits =
      head + std::string(proto::ClientLineMax - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(fits.size(), proto::ClientLineMax);
  server.Write(fits);
  ASSERT_TRUE(until([&] { return c->Latest()->Texts.size() == 1; }));
  EXPECT_EQ(c->Latest()->Texts[0].size(), fits.size() - head.size() - tail.size());

  std::string over = head + std::string(proto::ClientLineMax, 'x') + tail;
  server.Write(over);
  server.Write(R"({"t":"msg","text":"after"})"
               "\n");
  ASSERT_TRUE(until([&] { return c->Latest()->Err.has_value(); }));
  EXPECT_EQ(err(), std::string(gone) + " (řádek je delší než 4 MiB)");
  EXPECT_EQ(c->Latest()->Texts.size(), 1u);
}

TEST_F(Conn, CleanCloseGivesThePlainMessageAfterTheLastLine) {
  dial();
  server.Write(R"({"t":"msg","text":"bez konce řádku"})");
  server.Close();
  ASSERT_TRUE(until([&] { return c->Latest()->Err.has_value(); }));
  EXPECT_EQ(err(), gone);
  EXPECT_EQ(c->Latest()->Texts, std::vector<std::string>{"bez konce řádku"});
}

TEST_F(Conn, CloseFromAnotherThreadEndsTheConnectionWithAReason) {
  dial();
  std::thread closer([&] { c->Close(); });
  closer.join();
  ASSERT_TRUE(until([&] { return c->Latest()->Err.has_value(); }));
  EXPECT_EQ(err(), std::string(gone) + " (spojení bylo uzavřeno)");
  c->Close();  // again: harmless
  c->Move(Dir("r"));
  c->Start();
}

// welcome, start with a corridor of open cells, the player at its left end.
void startRound(FakeServer& s, std::int64_t seq = 0) {
  s.Send({.T = "welcome", .ID = 1, .Room = "R"});
  Msg start{.T = "start", .Phase = "game", .W = 8, .H = 3};
  start.Cells.assign(24, proto::Rock);
  for (int x = 1; x < 7; ++x) start.Cells[8 + x] = x == 4 ? proto::Soil : proto::Open;
  start.Pos = {{.ID = 1, .X = 1, .Y = 1, .Group = 1, .Online = true, .Seq = seq}};
  s.Send(start);
}

std::vector<std::string> steps(FakeServer& s) {
  std::vector<std::string> out;
  for (const std::string& l : s.Lines()) {
    json j = json::parse(l);
    if (j["t"] == "step")
      out.push_back(j["d"].get<std::string>() + std::to_string(j["seq"].get<int>()));
  }
  return out;
}

TEST_F(Conn, EachChangeIsANewViewAndIsAnnounced) {
  dial();
  ASSERT_TRUE(until([&] { return changes > 0; })) << "the view with the address";
  std::shared_ptr<const View> before = c->Latest();
  EXPECT_EQ(before->Addr(), server.Addr());
  const int announced = changes;
  startRound(server);
  ASSERT_TRUE(until([&] { return c->Latest()->Phase == Phase::Game; }));
  EXPECT_GT(changes, announced);
  EXPECT_EQ(before->ID, 0) << "a view once published never changes";
  EXPECT_EQ(before->Phase, Phase::Lobby);
  EXPECT_EQ(before->W, 0);

  // The own step shows at once, before the room has answered it.
  const int stepped = changes;
  c->Move(Dir("r"));
  ASSERT_TRUE(until([&] { return c->Latest()->Me()->X == 2; }));
  EXPECT_GT(changes, stepped);
}

TEST_F(Conn, StepsLeaveAtTheirPaceInOrder) {
  dial();
  c->Move(Dir("r"));  // in the lobby: kept, not sent
  startRound(server);
  ASSERT_TRUE(until([&] { return c->Latest()->Phase == Phase::Game; }));
  c->Move(Dir("r"));
  ASSERT_TRUE(Eventually([&] { return steps(server).size() == 1; }));
  EXPECT_EQ(steps(server), std::vector<std::string>{"r1"}) << "the lobby wish is gone";

  // The walker holds a wish until the pace allows it, then sends it by itself. Each wish is
  // taken up by the client's thread before the clock moves on, as a real clock would allow.
  auto move = [&](const char* d) {
    c->Move(Dir(d));
    TestAccess::Drain(*c);
  };
  move("r");
  clock->Advance(150ms);
  ASSERT_TRUE(Eventually([&] { return steps(server).size() == 2; }));
  move("r");
  clock->Advance(150ms);
  ASSERT_TRUE(Eventually([&] { return steps(server).size() == 3; }));
  move("r");  // after a step into soil: 300 ms
  clock->Advance(150ms);
  move("l");
  clock->Advance(149ms);
  move("l");  // still too soon
  EXPECT_EQ(c->StepsSent(), 3);
  clock->Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return steps(server).size() == 4; }));
  EXPECT_EQ(steps(server), (std::vector<std::string>{"r1", "r2", "r3", "l4"}));
}

TEST_F(Conn, ServerGoneMidRoundStopsEverythingQuietly) {
  dial();
  startRound(server);
  ASSERT_TRUE(until([&] { return c->Latest()->Phase == Phase::Game; }));
  c->Move(Dir("r"));
  server.Close();
  ASSERT_TRUE(until([&] { return c->Latest()->Err.has_value(); }));
  EXPECT_EQ(err().rfind(gone, 0), 0u) << err();
  // Nothing is written into a dead connection: no step is taken, and a start is dropped.
  const std::int64_t sent = c->StepsSent();
  clock->Advance(1s);
  c->Move(Dir("r"));
  c->Start();
  EXPECT_EQ(c->StepsSent(), sent);
  std::thread closer([&] { c->Close(); });
  closer.join();
  c.reset();  // joins the client's thread: nothing hangs
}

// A server that stops ticking in a round without closing (its network gone): ten seconds of the
// client's clock without a line end the connection, nine do not.
TEST_F(Conn, TenSecondsWithoutALineInARoundEndTheConnection) {
  dial();
  startRound(server);
  for (int x = 2; x <= 4; ++x) ASSERT_NO_FATAL_FAILURE(tick(x));
  clock->Advance(9s);
  EXPECT_TRUE(stillUp()) << err();
  clock->Advance(1s);
  expectSilenceEnds();
}

TEST_F(Conn, TheTenSecondsCountFromTheLastLine) {
  dial();
  startRound(server);
  clock->Advance(9s);
  ASSERT_NO_FATAL_FAILURE(tick(2));  // a server that stalled for 9 s and goes on
  clock->Advance(9s);
  EXPECT_TRUE(stillUp()) << err();
  clock->Advance(1s);
  expectSilenceEnds();
}

// In the lobby and after a round the server may rightly say nothing for minutes. The next
// round is watched again, and its start line is itself a line that the ten seconds count from.
class QuietPhase : public Conn, public ::testing::WithParamInterface<std::string> {};

TEST_P(QuietPhase, SilenceIsFineThereUntilTheNextRound) {
  dial();
  if (GetParam() == proto::phase::Lobby) {
    server.Send({.T = "welcome", .ID = 1, .Room = "R"});
    server.Send({.T = "lobby", .Phase = "lobby"});
    ASSERT_TRUE(until([&] { return c->Latest()->ID == 1; }));
  } else {
    startRound(server);
    ASSERT_NO_FATAL_FAILURE(tick(2));
    server.Send({.T = "end", .Elapsed = 5000});
    ASSERT_TRUE(until([&] { return c->Latest()->Phase == client::Phase::End; }));
  }
  clock->Advance(60s);
  EXPECT_TRUE(stillUp()) << err();

  startRound(server);
  ASSERT_TRUE(until([&] { return c->Latest()->Phase == client::Phase::Game; }));
  EXPECT_TRUE(stillUp()) << err();
  clock->Advance(10s);
  expectSilenceEnds();
}

INSTANTIATE_TEST_SUITE_P(Conn, QuietPhase,
                         ::testing::Values(proto::phase::Lobby, proto::phase::End),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tmavina::client
