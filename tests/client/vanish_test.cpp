// A peer that vanishes without a word, for real: the room and the player each in a network
// namespace of the test's own, joined by a virtual cable that is then pulled. No FIN, no RST
// reaches either side; only the system's probes can tell. Linux only, as root.
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <optional>

#include "client/client.h"
#include "net/io.h"
#include "tests/support/client.h"
#include "tests/support/room.h"

namespace tmavina {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A thread in a network namespace of its own that runs what it is given. Linux keeps the
// namespace per thread: the threads and processes it starts are in it too, and so are the
// sockets opened on them, wherever they are used later.
class Netns {
 public:
  Netns() {
    runner.Start();
    error = Run([] { return unshare(CLONE_NEWNET) == 0 ? 0 : errno; });
  }

  // 0, or why the namespace could not be made.
  int Error() const { return error; }

  template <typename F>
  auto Run(F f) -> decltype(f()) {
    // The handler owns the task: the thread may still be leaving it when the answer is here.
    auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto result = task->get_future();
    asio::post(runner.Io(), [task] { (*task)(); });
    return result.get();
  }

  // A shell command run in the namespace; whether it succeeded.
  bool Sh(const std::string& cmd) {
    return Run([&] { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; });
  }

  pid_t Tid() {
    return Run([] { return gettid(); });
  }

 private:
  net::IoThread runner;
  int error = 0;
};

TEST(VanishedPeer, BothSidesNoticeAPulledCableInTheLobby) {
  Netns room, player;
  if (room.Error() == EPERM || player.Error() == EPERM) {
    GTEST_SKIP() << "no network namespace of its own without root: "
                 << std::strerror(room.Error() ? room.Error() : player.Error());
  }
  ASSERT_EQ(room.Error(), 0) << std::strerror(room.Error());
  ASSERT_EQ(player.Error(), 0) << std::strerror(player.Error());
  if (!room.Sh("ip -V")) GTEST_SKIP() << "no ip (iproute2) to lay the cable with";

  // The cable: va in the room's namespace, vb in the player's.
  ASSERT_TRUE(
      room.Sh("ip link add va type veth peer name vb netns " + std::to_string(player.Tid())));
  ASSERT_TRUE(room.Sh("ip addr add 10.47.0.1/24 dev va && ip link set va up"));
  ASSERT_TRUE(player.Sh("ip addr add 10.47.0.2/24 dev vb && ip link set vb up"));

  auto srv = room.Run([] { return support::ListeningRoom(); });
  const std::string addr = "10.47.0.1:" + std::to_string(srv->Port());
  auto dialed = player.Run([&] { return client::Dial(addr, "Ája", "liska", ""); });
  ASSERT_FALSE(dialed.second) << dialed.second.message();
  client::Client* c = dialed.first.get();
  ASSERT_TRUE(support::Eventually([&] { return srv->Status().second.size() == 1; }));
  ASSERT_TRUE(support::Eventually([&] { return c->Latest()->ID != 0; }));

  const auto pulled = Clock::now();
  ASSERT_TRUE(room.Sh("ip link set va down"));
  std::optional<Clock::duration> clientSaw, roomSaw;
  support::Eventually(
      [&] {
        if (!clientSaw && c->Latest()->Err.has_value()) {
          clientSaw = Clock::now() - pulled;
        }
        if (!roomSaw && srv->Status().second.empty()) roomSaw = Clock::now() - pulled;
        return clientSaw && roomSaw;
      },
      30s, 10ms);
  ASSERT_TRUE(clientSaw) << "the player never noticed";
  ASSERT_TRUE(roomSaw) << "the room still lists the player";
  std::string why = *c->Latest()->Err;
  EXPECT_EQ(why.rfind("spojení se serverem se přerušilo (", 0), 0u) << why;
  auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  std::cout << "cable pulled; the player noticed after " << ms(*clientSaw) << " ms (" << why
            << "), the room after " << ms(*roomSaw) << " ms\n";
}

}  // namespace
}  // namespace tmavina
