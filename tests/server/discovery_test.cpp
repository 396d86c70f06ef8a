// The probe responder over real UDP on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "server/server.h"
#include "tests/support/loopback.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::server {
namespace {

class Udp {
 public:
  Udp() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = support::Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Udp() { ::close(fd); }

  int port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }

  void send(int port, std::string_view data) {
    sockaddr_in a = support::Loopback(port);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

  std::optional<std::string> receive(int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return std::nullopt;
    char buf[2048];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
  }

 private:
  int fd;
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

TEST_F(Discovery, ASecondServerRunsWithoutDiscovery) {
  auto second = make("Druhá");
  auto lines = logs->All();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Hledání místností nepůjde (")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("), hráči musí napsat adresu ručně.")) << lines[0];
  Wire a(second->Port());
  a.hello("Ann");
  proto::Msg w = a.next();
  EXPECT_EQ(w.T, "welcome");
  EXPECT_EQ(w.Room, "Druhá");
}

}  // namespace
}  // namespace tmavina::server
