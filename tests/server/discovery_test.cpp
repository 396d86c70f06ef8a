// The probe responder over real UDP on loopback.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <asio.hpp>

#include "server/server.h"
#include "tests/support/loopback.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::server {
namespace {

class Udp {
 public:
  int port() const { return sock.local_endpoint().port(); }

  void send(int port, std::string_view data) {
    std::error_code ec;
    sock.send_to(asio::buffer(data.data(), data.size()),
                 {asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, 0, ec);
  }

  // The next datagram within the wait.
  std::optional<std::string> receive(int waitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!got) {
      if (!receiving) {
        receiving = true;
        // A failed receive ends no wait: Windows fails one for each unreachable port it heard of.
        sock.async_receive(asio::buffer(buf), [this](std::error_code ec, std::size_t n) {
          receiving = false;
          if (!ec) got = std::string(buf.data(), n);
        });
      }
      if (!support::RunOne(io, until)) return std::nullopt;
    }
    return std::exchange(got, std::nullopt);
  }

 private:
  asio::io_context io;
  asio::ip::udp::socket sock{io, {asio::ip::address_v4::loopback(), 0}};
  std::array<char, 2048> buf;  // a receive still pending after a wait keeps filling it
  bool receiving = false;
  std::optional<std::string> got;
};

// A UDP port that was free a moment ago.
int freeUdpPort() {
  Udp u;
  return u.port();
}

class Discovery : public ::testing::Test {
 protected:
  std::shared_ptr<support::LogLines> logs = std::make_shared<support::LogLines>();
  int probePort = freeUdpPort();
  std::unique_ptr<Server> srv = make("Třída <&>");

  std::unique_ptr<Server> make(const std::string& room) {
    return support::ListeningRoom({.Name = room, .ProbePort = probePort, .Log = logs});
  }
};

TEST_F(Discovery, OnlyTheExactProbeIsAnsweredWithTheRoomsState) {
  Udp u;
  u.send(probePort, "TMAVINA?");
  auto reply = u.receive(WaitMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "{\"name\":\"Třída \\u003c\\u0026\\u003e\",\"port\":" +
                        std::to_string(srv->Port()) + ",\"players\":0,\"phase\":\"lobby\"}");

  for (std::string_view bad :
       {"TMAVINA?\n", "tmavina?", "TMAVINA", "", "junk",
        "TMAVINA?TMAVINA?TMAVINA?TMAVINA?TMAVINA?TMAVINA?TMAVINA?TMAVINA?x"}) {
    u.send(probePort, bad);
  }
  // Datagrams are handled in order, so any answer to the bad ones would come first.
  Wire a(srv->Port());
  a.hello("Ann");
  a.next();
  srv->Start();
  u.send(probePort, "TMAVINA?");
  reply = u.receive(WaitMs);
  ASSERT_TRUE(reply);
  auto info = proto::DecodeRoom(*reply);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Players, 1);
  EXPECT_EQ(info->Phase, "game");
  EXPECT_FALSE(u.receive(0));
}

// Windows reports a reply's unreachable port at the room's next receive; a finder that left
// before its answer came must not silence the room for everybody else.
TEST_F(Discovery, AnswersGoOnAfterOneMetAClosedPort) {
  for (int i = 0; i < 3; ++i) {
    Udp gone;
    gone.send(probePort, "TMAVINA?");
  }
  Udp u;
  u.send(probePort, "TMAVINA?");
  auto reply = u.receive(WaitMs);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(proto::DecodeRoom(*reply));
}

TEST_F(Discovery, ASecondServerRunsWithoutDiscovery) {
  auto second = make("Druhá");
  auto lines = logs->All();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Hledání místností nepůjde (port " + std::to_string(probePort) +
                          " už používá jiný program – neběží tu už jiná místnost?), hráči musí "
                          "napsat adresu ručně.");
  Wire a(second->Port());
  a.hello("Ann");
  proto::Msg w = a.next();
  EXPECT_EQ(w.T, "welcome");
  EXPECT_EQ(w.Room, "Druhá");
}

}  // namespace
}  // namespace tmavina::server
