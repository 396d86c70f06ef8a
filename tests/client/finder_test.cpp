// The room finder against fake responders on loopback addresses; probes never leave 127/8.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "client/finder.h"
#include "tests/support/client.h"
#include "tests/support/responder.h"

namespace tmavina::client {
namespace {

using namespace std::chrono_literals;
using support::Eventually;
using support::onOnePort;
using support::Responder;

// Stops the answers and waits out one more probe, so that no earlier answer is still on its way.
void quiet(Responder& r) {
  r.Reply({});
  int seen = r.Probes();
  ASSERT_TRUE(Eventually([&] { return r.Probes() > seen; }));
}

std::string reply(const std::string& name, int port, int players, const std::string& phase) {
  return proto::EncodeRoom({.Name = name, .Port = port, .Players = players, .Phase = phase});
}

std::string addrs(const std::vector<proto::RoomInfo>& rooms) {
  std::string s;
  for (const auto& r : rooms) s += r.Addr + " ";
  return s;
}

class FinderTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

  std::unique_ptr<Finder> finder(int port, std::vector<std::string> targets,
                                 std::vector<std::string> own = {}) {
    return NewFinder({.ProbePort = port,
                      .Clock = clock,
                      .Targets = [targets] { return targets; },
                      .Own = [own] { return own; }});
  }
};

TEST_F(FinderTest, ListsRoomsAndAgesThemOutAfterFourSeconds) {
  Responder r("127.0.0.1", 0, {reply("Třída", 4747, 2, "lobby")});
  auto f = finder(r.Port(), {"127.0.0.1"});
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 1; }));
  EXPECT_EQ(f->Rooms()[0], (proto::RoomInfo{.Name = "Třída",
                                            .Port = 4747,
                                            .Players = 2,
                                            .Phase = "lobby",
                                            .Addr = "127.0.0.1:4747"}));
  EXPECT_EQ(r.Wrong(), 0);

  quiet(r);
  clock->Advance(4s);
  EXPECT_EQ(f->Rooms().size(), 1u) << "4 s old is still fresh";
  clock->Advance(1ms);
  EXPECT_TRUE(f->Rooms().empty());

  // A new reply from the same address replaces the entry and brings it back.
  r.Reply({reply("Třída B", 4747, 5, "game")});
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 1; }));
  auto rooms = f->Rooms();
  EXPECT_EQ(rooms[0].Name, "Třída B");
  EXPECT_EQ(rooms[0].Players, 5);
  EXPECT_EQ(rooms[0].Phase, "game");
}

TEST_F(FinderTest, AddressesCarryTheAnnouncedPortAndSortAsText) {
  auto rs = onOnePort({{"127.0.0.10", {reply("Deset", 4747, 1, "lobby")}},
                       {"127.0.0.9", {reply("Devět", 5000, 1, "end")}}});
  ASSERT_EQ(rs.size(), 2u);
  auto f = finder(rs[0]->Port(), {"127.0.0.9", "127.0.0.10"});
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 2; }));
  EXPECT_EQ(addrs(f->Rooms()), "127.0.0.10:4747 127.0.0.9:5000 ");
}

TEST_F(FinderTest, OwnRoomIsListedOnceUnderTheNetworkAddress) {
  auto rs = onOnePort({{"127.0.0.1", {reply("Moje", 4747, 1, "lobby")}},
                       {"127.0.0.2", {reply("Moje", 4747, 1, "lobby")}},
                       {"127.0.0.3", {reply("Cizí", 4747, 1, "lobby")}}});
  ASSERT_EQ(rs.size(), 3u);
  Responder& net = *rs[1];
  int port = rs[0]->Port();
  auto own = finder(port, {"127.0.0.1", "127.0.0.2", "127.0.0.3"}, {"127.0.0.2"});
  auto offline = finder(port, {"127.0.0.1", "127.0.0.3"}, {"127.0.0.2"});
  // Until the network address answers, the loopback one stands in for it: wait for the answer.
  auto shows = [](Finder& f, const std::string& want) {
    EXPECT_TRUE(Eventually([&] { return addrs(f.Rooms()) == want; })) << addrs(f.Rooms());
  };
  shows(*own, "127.0.0.2:4747 127.0.0.3:4747 ");
  ASSERT_TRUE(Eventually([&] { return offline->Rooms().size() == 2; }));
  EXPECT_EQ(addrs(offline->Rooms()), "127.0.0.1:4747 127.0.0.3:4747 ")
      << "without an answer on the network address the loopback one stays";

  // Once the network address falls silent, 127.0.0.1 shows again.
  quiet(net);
  clock->Advance(4001ms);
  shows(*own, "127.0.0.1:4747 127.0.0.3:4747 ");
}

TEST_F(FinderTest, BadAndOverlongRepliesAreIgnored) {
  std::string fits = reply("x", 2, 0, "lobby");
  fits.insert(1, 1024 - fits.size(), ' ');
  std::string over = reply("x", 1, 0, "lobby");
  over.insert(1, 1025 - over.size(), ' ');
  ASSERT_EQ(fits.size(), 1024u);
  Responder r("127.0.0.1", 0, {"TMAVINA!", "{\"name\":", over, "[1]", fits, "{\"jiné\":1}"});
  auto f = finder(r.Port(), {"127.0.0.1"});
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 2; }));
  auto rooms = f->Rooms();
  EXPECT_EQ(rooms[0], (proto::RoomInfo{.Addr = "127.0.0.1:0"})) << "an object without our keys";
  EXPECT_EQ(rooms[1].Addr, "127.0.0.1:2");
}

// Anybody on the network can send replies naming new rooms. The table stays bounded, a room
// that keeps answering stays listed through the flood, and the flood's rooms leave the table
// once they are stale, so that new rooms are taken again.
TEST_F(FinderTest, FloodOfRepliesIsBoundedAndAgesOut) {
  Responder honest("127.0.0.1", 0, {reply("Třída", 4747, 3, "lobby")});
  auto f = finder(honest.Port(), {"127.0.0.1"});
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 1; }));
  ASSERT_EQ(honest.From().size(), 1u);
  const asio::ip::udp::endpoint to(asio::ip::make_address_v4("127.0.0.1"), *honest.From().begin());

  asio::io_context io;
  auto flood = [&](const std::string& from, int firstPort, int n) {
    asio::ip::udp::socket s(io, {asio::ip::make_address_v4(from), 0});
    for (int i = 0; i < n; ++i) {
      s.send_to(asio::buffer(reply("Falešná", firstPort + i, 1, "game")), to);
      if (i % 64 == 63) std::this_thread::sleep_for(1ms);  // let the finder keep up
    }
  };
  auto from = [&](const std::string& host) {
    int n = 0;
    for (const auto& r : f->Rooms()) n += r.Addr.rfind(host + ":", 0) == 0;
    return n;
  };
  flood("127.0.0.2", 1, 5000);
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() >= 256; }));
  EXPECT_EQ(f->Rooms().size(), 256u);
  EXPECT_EQ(from("127.0.0.1"), 1);
  // A new answer queues behind the whole flood: once it shows, the flood has been read.
  honest.Reply({reply("Třída 2", 4747, 3, "lobby")});
  ASSERT_TRUE(Eventually([&] {
    auto rooms = f->Rooms();
    return std::any_of(rooms.begin(), rooms.end(), [](auto& r) { return r.Name == "Třída 2"; });
  }));

  // Stale now, all of them; the honest room comes back with its next answer, and new rooms fit.
  clock->Advance(5s);
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 1; }));
  EXPECT_EQ(f->Rooms()[0].Name, "Třída 2");
  flood("127.0.0.3", 10001, 300);
  ASSERT_TRUE(Eventually([&] { return from("127.0.0.3") == 255; }));
  EXPECT_EQ(from("127.0.0.2"), 0);
  EXPECT_EQ(f->Rooms().size(), 256u);
}

TEST_F(FinderTest, FinderWithoutASocketStaysSilent) {
  asio::io_context io;
  asio::ip::udp::socket hold(io, {asio::ip::udp::v4(), 0});
  Responder r("127.0.0.1", 0, {reply("R", 4747, 1, "lobby")});
  int calls = 0;
  auto broken = NewFinder({.ProbePort = r.Port(),
                           .LocalPort = hold.local_endpoint().port(),
                           .Clock = clock,
                           .Targets = [&calls]() -> std::vector<std::string> {
                             ++calls;
                             return {"127.0.0.1"};
                           }});
  // A working finder made after it shows that probes had time to arrive.
  auto working = finder(r.Port(), {"127.0.0.1"});
  ASSERT_TRUE(Eventually([&] { return r.Probes() >= 2; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(r.From().size(), 1u);
  EXPECT_TRUE(broken->Rooms().empty());
  broken->Close();
}

TEST_F(FinderTest, CloseEndsProbingAndListening) {
  Responder r("127.0.0.1", 0, {reply("R", 4747, 1, "lobby")});
  auto counted = [&](std::atomic<int>& rounds) {
    return NewFinder({.ProbePort = r.Port(), .Clock = clock, .Targets = [&rounds] {
                        ++rounds;
                        return std::vector<std::string>{"127.0.0.1"};
                      }});
  };
  std::atomic<int> rounds = 0, witnessRounds = 0;
  auto f = counted(rounds);
  ASSERT_TRUE(Eventually([&] { return f->Rooms().size() == 1; }));
  f->Close();
  int before = rounds;
  clock->Advance(5s);
  // A witness that probes on the same schedule: by its third round and the answer to it, a live
  // finder would have probed and heard the room again.
  auto witness = counted(witnessRounds);
  ASSERT_TRUE(Eventually([&] { return witnessRounds >= 3 && witness->Rooms().size() == 1; }));
  EXPECT_TRUE(f->Rooms().empty());
  EXPECT_LE(rounds, before + 1) << "at most the round already under way";
}

}  // namespace
}  // namespace tmavina::client
