// The connection machinery under load and abuse, through real sockets on loopback: batched
// writes to fast, slow and stalled readers, a storm of greetings, accepting after the process
// ran out of descriptors, and connections that never greet.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "server/server.h"
#include "tests/support/eventually.h"
#include "tests/support/loopback.h"
#include "tests/support/peer.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"

namespace tmavina::server {
namespace {

using namespace std::chrono_literals;

class Net : public ::testing::Test {
 protected:
  std::shared_ptr<support::LogLines> logs = std::make_shared<support::LogLines>();
  std::unique_ptr<Server> srv;

  void listen(Limits limits = {}) {
    srv = support::ListeningRoom(
        {.Seeds = [] { return std::int64_t{5}; }, .Limits = limits, .Log = logs});
  }
  bool logged(std::string_view prefix) { return logs->Has(prefix); }
  std::unique_ptr<Wire> greet(const std::string& name, int rcvbuf = 0) {
    return Greeted(srv->Port(), name, "", rcvbuf);
  }
  std::size_t online() { return srv->Status().second.size(); }
};

// Reads "msg" lines on its own thread, optionally pausing, until it has n or the stream ends.
struct Reader {
  std::vector<std::string> texts;
  std::atomic<std::size_t> got{0};
  std::thread thread;

  Reader(Wire& w, std::size_t n, bool slow) {
    thread = std::thread([this, &w, n, slow] {
      while (texts.size() < n) {
        auto l = w.line();
        if (!l) return;
        auto m = proto::Decode(*l);
        if (!m || m->T != proto::kind::Text) continue;
        texts.push_back(m->Text);
        ++got;
        if (slow && texts.size() % 16 == 0) std::this_thread::sleep_for(1ms);
      }
    });
  }
  ~Reader() { thread.join(); }
};

TEST_F(Net, BatchedLinesArriveWholeAndInOrderAndOnlyTheStalledReaderIsCut) {
  listen();
  Wire stalled(srv->Port(), 4096);
  stalled.hello("Stojí");
  auto slow = greet("Pomalý", 4096);
  auto fast = greet("Rychlý");
  ASSERT_TRUE(logged("Přišel: 🐜 Rychlý"));

  // Lines of many sizes, some larger than the socket takes at once, in bursts of more than a
  // system call's worth of pieces.
  const std::size_t total = 1500, burst = 100;
  auto text = [](std::size_t i) {
    return std::to_string(i) + ":" + std::string(i % 7 * 2500 + (i % 50 == 0 ? 100000 : 0), 'x');
  };
  std::vector<std::string> want;
  for (std::size_t i = 0; i < total; ++i) want.push_back(text(i));
  {
    Reader s(*slow, total, true), f(*fast, total, false);
    for (std::size_t sent = 0; sent < total; sent += burst) {
      // The slow reader stays well within its queue; the stalled one does not read at all.
      for (int i = 0; i < 20000 && s.got + 300 < sent; ++i) std::this_thread::sleep_for(1ms);
      ServerPeer::with(*srv, [&](State& st) {
        for (std::size_t i = sent; i < sent + burst; ++i)
          st.broadcast({.T = proto::kind::Text, .Text = want[i]});
      });
    }
    s.thread.join();
    f.thread.join();
    s.thread = std::thread([] {});
    f.thread = std::thread([] {});
    EXPECT_TRUE(s.texts == want) << "slow reader got " << s.texts.size();
    EXPECT_TRUE(f.texts == want) << "fast reader got " << f.texts.size();
  }
  EXPECT_TRUE(stalled.closedByPeer());
  EXPECT_TRUE(logged("Odpojil se: Stojí"));
  EXPECT_FALSE(logged("Odpojil se: Pomalý"));
  EXPECT_EQ(online(), 2u);
}

// Lines leave the queue as each is written, not when the whole batch they went out in is: a
// reader that keeps up is never cut because a long batch is still under way.
TEST_F(Net, ALongBatchHoldsNoRoomForLinesAlreadyWritten) {
  listen();
  auto slow = greet("Pomalý", 4096);
  auto text = [](int i) { return std::to_string(i) + (i < 500 ? std::string(50000, 'x') : ""); };
  auto push = [&](int from, int n) {
    ServerPeer::with(*srv, [&](State& st) {
      for (int i = from; i < from + n; ++i) st.broadcast({.T = proto::kind::Text, .Text = text(i)});
    });
  };
  int next = 0;
  auto read = [&](int n) {
    for (; n > 0; --n) {
      std::optional<proto::Msg> m;
      while (auto l = slow->line())
        if ((m = proto::Decode(*l)) && m->T == proto::kind::Text) break;
      if (!m || m->Text != text(next)) return false;
      ++next;
    }
    return true;
  };
  // One batch far larger than the socket buffers hold, so that it is still under way below.
  push(0, 500);
  ASSERT_TRUE(read(400));
  // At most the last 100 of that batch and these 100 wait now. Short lines, queued at once, so
  // that the paused reader stays well within its time.
  push(500, 100);
  EXPECT_TRUE(read(200)) << "got " << next;
  EXPECT_FALSE(logged("Odpojil se: Pomalý"));
  EXPECT_EQ(online(), 1u);
}

TEST_F(Net, AStormOfGreetingsCutsNoHonestPlayer) {
  listen();
  auto ann = greet("Ann");
  auto bob = greet("Bob");
  srv->Start();
  std::atomic<bool> storming = true;
  std::atomic<int> ticks[2] = {0, 0};
  std::atomic<bool> lost[2] = {false, false};
  std::vector<std::thread> readers;
  for (int k = 0; k < 2; ++k) {
    readers.emplace_back([&, k] {
      Wire& w = k == 0 ? *ann : *bob;
      while (storming || ticks[k] < 40) {
        auto l = w.line(5000);
        if (!l) {
          lost[k] = true;
          return;
        }
        if (l->starts_with("{\"t\":\"tick\"")) ++ticks[k];
      }
    });
  }
  asio::io_context io;
  for (int i = 0; i < 2000; ++i) support::GreetAndGo(io, srv->Port(), "Bouře " + std::to_string(i));
  const int before[2] = {ticks[0], ticks[1]};
  storming = false;
  for (auto& t : readers) t.join();
  EXPECT_FALSE(lost[0]);
  EXPECT_FALSE(lost[1]);
  EXPECT_GE(ticks[0] - before[0], 1) << "Ann's ticks go on after the storm";
  EXPECT_GE(ticks[1] - before[1], 1) << "Bob's ticks go on after the storm";
  EXPECT_TRUE(logged("Příliš mnoho pozdravů z adresy 127.0.0.1"));
  ServerPeer::with(*srv, [&](State& st) {
    EXPECT_LE(st.players().size(), 2u + 128u);
    EXPECT_TRUE(st.players().at(1).Online);
    EXPECT_TRUE(st.players().at(2).Online);
  });
}

// Descriptor limits and /proc are POSIX; a Windows process has no descriptor limit to lower.
#ifndef _WIN32

std::size_t openFiles() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST_F(Net, AcceptingGoesOnOnceDescriptorsAreFreeAgain) {
  listen();
  // The room has run a while first: the undefined-behaviour sanitizer checks a type the first
  // time it sees it with a pipe, which it cannot open while descriptors are exhausted.
  auto ann = greet("Ann");
  std::this_thread::sleep_for(200ms);
  Wire w;  // Bob's, with its descriptors taken while there are some
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = openFiles() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);

  // The system takes the connection; the room cannot, for now, and says so.
  w.connect(srv->Port());
  w.hello("Bob");
  EXPECT_TRUE(support::Eventually([&] { return logged("Nové spojení nejde přijmout"); }));
  EXPECT_FALSE(w.line(0)) << "no welcome without a descriptor";
  for (int fd : filler) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);

  EXPECT_EQ(w.next().T, proto::kind::Welcome);
  auto cyril = greet("Cyril");
  EXPECT_EQ(online(), 3u);
}

#endif  // _WIN32

TEST_F(Net, AConnectionThatNeverGreetsIsClosed) {
  listen({.Greeting = 300ms});
  auto ann = greet("Ann");
  Wire silent(srv->Port());
  // Ann's time to greet ran out before the silent one's, which is closed: a greeted one stays,
  // and hears the next greeting.
  EXPECT_TRUE(silent.closedByPeer());
  auto bob = greet("Bob");
  proto::Msg lobby = ann->until(proto::kind::Lobby);
  if (lobby.Players.size() == 1) lobby = ann->until(proto::kind::Lobby);
  EXPECT_EQ(lobby.Players.size(), 2u);
}

}  // namespace
}  // namespace tmavina::server
