// Load test with cheap players: a real server in a child process pinned to one core, and N
// players in this process pinned to the other. The players greet, step every 150-250 ms in a
// random direction and read without parsing (they only look at how each line begins), so that
// one machine can load a server with 500 and more. A few of them, on a thread of their own,
// only observe: they time the gaps between ticks.
//
//   crowd_bench [-sekund S] [-behy R] [-boure K] [-holy] [-prehled] [N ...]
//   (default: 32 128 256 384 512, 15 s, 1 run each, no storm)
//
// -boure K: one more peer, at 127.0.0.1, connects, greets with a new name and closes K times as
// fast as it can, starting a second into the round; the run then also reports how long the
// storm took.
//
// -holy: the same players against a bare sender in place of the server. It accepts them, drops
// what they send and every 50 ms writes each of them one line as long as a tick of a room that
// size. Its CPU is the floor under the server's figure: what this machine's kernel charges for a
// wake-up, the reads and one send per player per tick. On loopback that send also runs the
// receiving player's side of TCP and wakes it up, which on a real network happens on the
// player's own machine.
//
// -prehled: the server records its rounds and a guide's overview in the same process follows it
// as `tmavina server -prehled` does: ten frames a second of 200×60 composed on a screen in
// memory. Its CPU counts as the server's.
//
// Per run: players, server CPU (% of one core), server RSS, tick gap p50/p99 at the observers,
// fan-out spread (last player's arrival of a tick minus the first one's) p50/p99, connections
// lost from the greeting to the end of the run (round start included), rounds played, and the
// players' own CPU (when it nears 100 %, the players and not the server set the gaps), and the
// largest tick line the observers saw.
// Players connect from 127.0.0.2 onwards, sixteen to an address, as a class of machines would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc.h"
#include "cmd/tmavina/ui/overview.h"
#include "options/options.h"
#include "proto/proto.h"
#include "server/server.h"
#include "sys/sys.h"
#include "term/memory_screen.h"
#include "tests/support/loopback.h"
#include "tools/bot.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr int observerCount = 4;
constexpr int perAddress = 16;

void pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu % static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), &set);
  sched_setaffinity(0, sizeof set, &set);
}

void writeAll(int fd, const void* p, std::size_t n) {
  const auto* b = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t r = write(fd, b, n);
    if (r <= 0) return;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
}

// host:port, by default 127.0.0.1.
sockaddr_in loopback(int port, std::uint32_t host = INADDR_LOOPBACK) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(host);
  return a;
}

bool readAll(int fd, void* p, std::size_t n) {
  auto* b = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// ---- the server's side: a child process that takes one-letter commands ----

bool withOverview = false;  // -prehled; the child inherits it

// The guide's overview beside the room, at its pace, until the room goes.
void followRoom(tmavina::server::Server& srv, const std::atomic<bool>& stop) {
  tmavina::term::MemoryScreen scr(200, 60);
  tmavina::ui::overview o(scr, false, "Dav", {"192.168.1.10"});
  o.watch = [&](tmavina::server::Recording& rec) { return srv.Follow(rec); };
  while (!stop) {
    o.refresh();
    o.draw();
    std::this_thread::sleep_for(100ms);
  }
}

// 's' starts a round; 'o' answers the online count; 'r' the rounds started; 'q' ends. The
// thread sleeps until a command or a line of the room's log comes, so that it adds nothing to the
// server's CPU time in between.
[[noreturn]] void serverChild(int cmd, int reply) {
  pin(0);
  int logged[2];
  if (pipe2(logged, O_NONBLOCK | O_CLOEXEC) != 0) _exit(1);
  auto srv = tmavina::server::Server::New("Dav", "", 0, 0);
  srv->Log = [w = logged[1]](const std::string&) {
    char c = 'l';
    [[maybe_unused]] ssize_t n = write(w, &c, 1);  // a full pipe already says it
  };
  srv->Record = withOverview;
  std::int64_t port = srv->Listen() ? -1 : srv->Port();
  std::atomic<bool> stopFollowing = false;
  std::thread follower;
  if (withOverview) follower = std::thread([&] { followRoom(*srv, stopFollowing); });
  writeAll(reply, &port, sizeof port);
  std::int64_t rounds = 0;
  for (;;) {
    pollfd p[2] = {{cmd, POLLIN, 0}, {logged[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents != 0) {
      char drain[256];
      while (read(logged[0], drain, sizeof drain) > 0) {
      }
      // A round that ended (the room logs it) is followed by the next one, as a guide would
      // start it.
      if (rounds > 0 && srv->Status().first == tmavina::proto::phase::End) {
        srv->Start();
        ++rounds;
      }
    }
    if (p[0].revents == 0) continue;
    char c = 0;
    if (read(cmd, &c, 1) != 1 || c == 'q') break;
    std::int64_t v = 0;
    if (c == 's') {
      srv->Start();
      ++rounds;
      continue;
    }
    if (c == 'o') v = static_cast<std::int64_t>(srv->Status().second.size());
    if (c == 'r') v = rounds;
    writeAll(reply, &v, sizeof v);
  }
  stopFollowing = true;
  if (follower.joinable()) follower.join();
  srv.reset();
  _exit(0);
}

// A tick line of a room of n players, all online, spread over the map, a few of them digging.
std::string tickLine(int n) {
  tmavina::proto::Msg m;
  m.T = tmavina::proto::kind::Tick;
  for (int i = 0; i < n; ++i) {
    m.Pos.push_back({.ID = i + 1,
                     .X = 3 + (i * 7) % 90,
                     .Y = 2 + (i * 5) % 40,
                     .Group = i + 1,
                     .Score = i % 4,
                     .Online = true,
                     .Seq = 100 + i});
  }
  for (int i = 0; i < n / 4; ++i) {
    m.Ch.push_back({.X = 4 + (i * 7) % 90, .Y = 2 + (i * 5) % 40, .C = tmavina::proto::Open});
  }
  return tmavina::proto::Encode(m) + "\n";
}

// The bare sender of -holy, with the server's commands: it counts connections as greeted
// players, and 's' sends every one of them a start line and then ticks. It wakes for the tick
// timer, new connections and commands only, and reads what the players sent once per tick, as
// little as a server can do.
[[noreturn]] void bareChild(int cmd, int reply, int players) {
  pin(0);
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at = loopback(0);
  socklen_t len = sizeof at;
  std::int64_t port = -1;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(lfd, 1024) == 0 &&
      getsockname(lfd, reinterpret_cast<sockaddr*>(&at), &len) == 0) {
    port = ntohs(at.sin_port);
  }
  writeAll(reply, &port, sizeof port);
  const std::string start = "{\"t\":\"start\"}\n", tick = tickLine(players);
  // wake: what ends a wait; peers: the players, looked at once per tick.
  int wake = epoll_create1(0), peers = epoll_create1(0);
  int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
  for (int fd : {lfd, cmd, timer}) {
    epoll_event e{.events = EPOLLIN, .data = {.fd = fd}};
    epoll_ctl(wake, EPOLL_CTL_ADD, fd, &e);
  }
  std::vector<int> conns;
  std::int64_t rounds = 0;
  auto toAll = [&](const std::string& line) {
    for (int fd : conns) {
      [[maybe_unused]] ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  };
  epoll_event woke[3];
  std::vector<epoll_event> ready(1024);
  for (;;) {
    int k = epoll_wait(wake, woke, 3, -1);
    for (int j = 0; j < k; ++j) {
      const int fd = woke[j].data.fd;
      if (fd == lfd) {
        for (int c; (c = accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          epoll_event e{.events = EPOLLIN, .data = {.fd = c}};
          epoll_ctl(peers, EPOLL_CTL_ADD, c, &e);
          conns.push_back(c);
        }
      } else if (fd == timer) {
        std::uint64_t fired = 0;
        if (read(timer, &fired, sizeof fired) != sizeof fired) continue;
        int r = epoll_wait(peers, ready.data(), static_cast<int>(ready.size()), 0);
        for (int i = 0; i < r; ++i) {
          char drop[65536];
          const int c = ready[static_cast<std::size_t>(i)].data.fd;
          const ssize_t got = recv(c, drop, sizeof drop, MSG_DONTWAIT);
          // Gone, or reset: either way it is reported at every tick until closed.
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            close(c);
            std::erase(conns, c);
          }
        }
        toAll(tick);
      } else {
        char c = 0;
        if (read(cmd, &c, 1) != 1 || c == 'q') _exit(0);
        std::int64_t v = 0;
        if (c == 's') {
          toAll(start);
          ++rounds;
          itimerspec every{.it_interval = {0, 50'000'000}, .it_value = {0, 50'000'000}};
          timerfd_settime(timer, 0, &every, nullptr);
          continue;
        }
        if (c == 'o') v = static_cast<std::int64_t>(conns.size());
        if (c == 'r') v = rounds;
        writeAll(reply, &v, sizeof v);
      }
    }
  }
}

struct ServerProc {
  pid_t pid = -1;
  int cmd = -1, reply = -1;
  int port = -1;

  // bare: the sender of -holy for a room of that many players instead of the server.
  explicit ServerProc(int bare = 0) {
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(a[1]);
      close(b[0]);
      if (bare > 0) bareChild(a[0], b[1], bare);
      serverChild(a[0], b[1]);
    }
    close(a[0]);
    close(b[1]);
    cmd = a[1];
    reply = b[0];
    std::int64_t p = -1;
    if (readAll(reply, &p, sizeof p)) port = static_cast<int>(p);
  }
  ~ServerProc() {
    if (pid > 0) {
      char q = 'q';
      writeAll(cmd, &q, 1);
      int st = 0;
      for (int i = 0; i < 50 && waitpid(pid, &st, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
    }
    if (cmd >= 0) close(cmd);
    if (reply >= 0) close(reply);
  }
  void start() const {
    char c = 's';
    writeAll(cmd, &c, 1);
  }
  std::int64_t ask(char c) const {
    std::int64_t v = -1;
    writeAll(cmd, &c, 1);
    readAll(reply, &v, sizeof v);
    return v;
  }

  // CPU time of all its threads, in nanoseconds.
  double cpuNs() const {
    double ns = 0;
    for (int t : tmavina::bench::Threads(std::to_string(pid))) {
      ns += tmavina::bench::CpuNs(t, std::to_string(pid));
    }
    return ns;
  }
  double rssMiB() const { return tmavina::bench::RssMiB(std::to_string(pid)); }
};

// ---- the players' side ----

// CPU time of this process (the players), in nanoseconds.
double selfCpuNs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec)) *
         1e3;
}

double ms(steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Player {
  int fd = -1;
  bool lost = false;
  bool observer = false;
  char head[16] = {};
  std::size_t headLen = 0;  // bytes of the current line's beginning kept
  bool inLine = false;      // past the kept beginning, looking for the line feed
  std::int64_t tick = -1;   // ticks since the last "start" line; -1 before one
  std::size_t lineLen = 0;  // bytes of the current line so far
  std::int64_t seq = 0;
  steady::time_point nextStep{};
  steady::time_point lastTick{};
};

int connectFrom(int port, int index) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in from = loopback(0, 0x7F000002u + static_cast<std::uint32_t>(index / perAddress));
  bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to = loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 5000) != 1) {
    close(fd);
    return -1;
  }
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  for (int tries = 0; off < s.size() && tries < 1000; ++tries) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN) {
      return false;
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
  return off == s.size();
}

// Arrival times of each tick of the round at every player: first and last.
struct Spread {
  std::vector<steady::time_point> first, last;
  std::vector<int> count;
  void add(std::int64_t k, steady::time_point t) {
    if (k < 0) return;
    auto i = static_cast<std::size_t>(k);
    if (i >= first.size()) {
      first.resize(i + 1, steady::time_point::max());
      last.resize(i + 1, steady::time_point::min());
      count.resize(i + 1, 0);
    }
    first[i] = std::min(first[i], t);
    last[i] = std::max(last[i], t);
    ++count[i];
  }
};

struct Crowd {
  std::vector<Player> players;
  int ep = -1;
  std::atomic<bool> measuring{false};
  std::atomic<bool> stop{false};
  std::atomic<int> lost{0};
  std::atomic<int> starts{0};  // "start" lines seen by the first player

  std::mutex mu;  // guards the samples below
  std::vector<double> gaps;
  std::vector<Spread> spreads;  // one per round seen during the measurement
  std::size_t biggestTick = 0;  // bytes of the largest tick line an observer got

  // Reads what fd has; timestamps tick lines.
  void drain(Player& p, bool collectSpread) {
    char buf[65536];
    for (;;) {
      ssize_t n = recv(p.fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        if (!p.lost) {
          p.lost = true;
          ++lost;
          close(p.fd);
        }
        return;
      }
      if (n < 0) return;
      const steady::time_point now = steady::now();
      const char* s = buf;
      const char* end = buf + n;
      while (s < end) {
        const char* from = s;
        if (!p.inLine) {
          while (s < end && p.headLen < sizeof p.head && *s != '\n') p.head[p.headLen++] = *s++;
          if (s == end) {
            p.lineLen += static_cast<std::size_t>(s - from);
            break;
          }
          p.inLine = true;
        }
        const char* lf = static_cast<const char*>(std::memchr(s, '\n', end - s));
        if (!lf) {
          p.lineLen += static_cast<std::size_t>(end - from);
          break;
        }
        s = lf + 1;
        p.lineLen += static_cast<std::size_t>(s - from);
        line(p, now, collectSpread);
        p.headLen = 0;
        p.lineLen = 0;
        p.inLine = false;
      }
    }
  }

  void line(Player& p, steady::time_point now, bool collectSpread) {
    std::string_view h(p.head, p.headLen);
    if (h.starts_with("{\"t\":\"start\"")) {
      p.tick = 0;
      p.lastTick = {};
      if (&p == &players.front()) ++starts;
    } else if (h.starts_with("{\"t\":\"tick\"")) {
      if (p.tick < 0) return;
      if (measuring) {
        if (p.observer && p.lastTick != steady::time_point{}) {
          std::lock_guard lk(mu);
          gaps.push_back(ms(now - p.lastTick));
          biggestTick = std::max(biggestTick, p.lineLen);
        }
        if (collectSpread) {
          std::lock_guard lk(mu);
          if (!spreads.empty()) spreads.back().add(p.tick, now);
        }
      }
      p.lastTick = now;
      ++p.tick;
    }
  }
};

// Nearest-rank median and 99th percentile as the bots measure them; -1 for no samples.
tmavina::bot::Spread percentiles(std::vector<double> v) {
  tmavina::bot::Spread s = tmavina::bot::Percentiles(std::move(v));
  if (s.Count == 0) s.Median = s.P99 = -1;
  return s;
}

// One peer connecting, greeting with a new name and leaving, k times in a row.
double storm(int port, int k) {
  asio::io_context io;
  const auto t0 = steady::now();
  for (int i = 0; i < k; ++i) tmavina::support::GreetAndGo(io, port, "Bouře " + std::to_string(i));
  return std::chrono::duration<double>(steady::now() - t0).count();
}

bool run(int n, int seconds, int stormSize, bool bare) {
  ServerProc srv(bare ? n : 0);
  if (srv.port <= 0) {
    std::fprintf(stderr, "server se nespustil\n");
    return false;
  }
  pin(1);
  Crowd crowd;
  crowd.players.resize(static_cast<std::size_t>(n));
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));

  for (int i = 0; i < n; ++i) {
    Player& p = crowd.players[static_cast<std::size_t>(i)];
    p.observer = i < observerCount;
    p.fd = connectFrom(srv.port, i);
    if (p.fd < 0) {
      std::fprintf(stderr, "%d hráčů: připojení %d se nepovedlo\n", n, i);
      return false;
    }
    std::string hello = std::string("{\"t\":\"hello\",\"name\":\"Hráč ") + std::to_string(i) +
                        "\",\"animal\":\"" + std::string(tmavina::proto::Animals[i % 8].Key) +
                        "\"}\n";
    if (!sendAll(p.fd, hello)) return false;
  }
  // Everybody reads from here on: observers on their own thread, the rest here.
  int obsEp = epoll_create1(0);
  crowd.ep = epoll_create1(0);
  for (std::size_t i = 0; i < crowd.players.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    e.data.u64 = i;
    epoll_ctl(crowd.players[i].observer ? obsEp : crowd.ep, EPOLL_CTL_ADD, crowd.players[i].fd, &e);
  }
  std::thread observers([&] {
    epoll_event evs[observerCount];
    while (!crowd.stop) {
      int k = epoll_wait(obsEp, evs, observerCount, 50);
      for (int j = 0; j < k; ++j) crowd.drain(crowd.players[evs[j].data.u64], true);
    }
  });

  std::uniform_int_distribution<int> pause(150, 250);
  std::uniform_int_distribution<int> dir(0, 3);
  static constexpr const char* dirs[] = {"u", "d", "l", "r"};
  auto serve = [&](steady::time_point until) {
    std::vector<epoll_event> evs(256);
    while (steady::now() < until) {
      int k = epoll_wait(crowd.ep, evs.data(), static_cast<int>(evs.size()), 5);
      for (int j = 0; j < k; ++j) {
        Player& p = crowd.players[evs[j].data.u64];
        if (!p.lost) crowd.drain(p, true);
      }
      const steady::time_point now = steady::now();
      for (Player& p : crowd.players) {
        if (p.lost || p.observer || now < p.nextStep) continue;
        p.nextStep = now + std::chrono::milliseconds(pause(rng));
        std::string step = std::string("{\"t\":\"step\",\"d\":\"") + dirs[dir(rng)] +
                           "\",\"seq\":" + std::to_string(++p.seq) + "}\n";
        if (!sendAll(p.fd, step) && !p.lost) {
          p.lost = true;
          ++crowd.lost;
          close(p.fd);
        }
      }
    }
  };

  auto connectBy = steady::now() + 30s;
  while (srv.ask('o') < n) {
    if (steady::now() > connectBy) {
      std::fprintf(stderr, "%d hráčů: přivítáno jen %lld\n", n,
                   static_cast<long long>(srv.ask('o')));
      crowd.stop = true;
      observers.join();
      return false;
    }
    serve(steady::now() + 50ms);
  }

  // Measured from the round start on, so that the big start line and the first tick's
  // meetings count.
  {
    std::lock_guard lk(crowd.mu);
    crowd.spreads.emplace_back();
  }
  crowd.measuring = true;
  const double cpu0 = srv.cpuNs(), own0 = selfCpuNs();
  const auto t0 = steady::now();
  srv.start();
  int seenStarts = 1;
  const auto end = t0 + std::chrono::seconds(seconds);
  double stormSecs = 0;
  std::thread stormer;
  if (stormSize > 0) {
    stormer = std::thread([&] {
      std::this_thread::sleep_for(1s);
      stormSecs = storm(srv.port, stormSize);
    });
  }
  while (steady::now() < end) {
    serve(std::min(end, steady::now() + 100ms));
    // A new round: spreads are counted per round, from its own first tick.
    while (crowd.starts > seenStarts) {
      ++seenStarts;
      std::lock_guard lk(crowd.mu);
      crowd.spreads.emplace_back();
    }
  }
  if (stormer.joinable()) stormer.join();
  const double cpu1 = srv.cpuNs(), own1 = selfCpuNs();
  const double wall = std::chrono::duration<double>(steady::now() - t0).count();
  crowd.measuring = false;
  const double rss = srv.rssMiB();
  const std::int64_t rounds = srv.ask('r');
  crowd.stop = true;
  observers.join();

  std::vector<double> spreads;
  for (const Spread& s : crowd.spreads) {
    for (std::size_t i = 0; i < s.count.size(); ++i) {
      if (s.count[i] > 1) spreads.push_back(ms(s.last[i] - s.first[i]));
    }
  }
  tmavina::bot::Spread gap = percentiles(crowd.gaps), spread = percentiles(spreads);
  std::printf("%6d %7.2f %8.1f %8.1f %8.1f %9.1f %9.1f %6d %5lld %7.1f %7.1f\n", n,
              (cpu1 - cpu0) / 1e9 / wall * 100, rss, gap.Median, gap.P99, spread.Median, spread.P99,
              crowd.lost.load(), static_cast<long long>(rounds), (own1 - own0) / 1e9 / wall * 100,
              static_cast<double>(crowd.biggestTick) / 1000);
  if (stormSize > 0) std::printf("       bouře %d pozdravů za %.2f s\n", stormSize, stormSecs);
  std::fflush(stdout);
  for (Player& p : crowd.players) {
    if (!p.lost) close(p.fd);
  }
  close(obsEp);
  close(crowd.ep);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  int seconds = 15;
  int runs = 1;
  int stormSize = 0;
  bool bare = false;
  tmavina::options::OptionSet set("crowd_bench [volby] [POČET_HRÁČŮ ...]");
  set.Int("sekund", &seconds, "jak dlouho měřit každý běh", "S");
  set.Int("behy", &runs, "kolik běhů s každým počtem hráčů", "R");
  set.Int("boure", &stormSize, "kolikrát za kola pozdraví a odejde jeden rychlý peer", "K");
  set.Bool("holy", &bare, "místo serveru holý odesílatel: jen čte a každých 50 ms pošle tick");
  set.Bool("prehled", &withOverview, "server nahrává kola a v témže procesu běží přehled");
  auto parsed = set.Parse(std::vector<std::string>(argv + 1, argv + argc));
  std::vector<int> counts = tmavina::options::Numbers(parsed, observerCount + 1);
  if (auto status = tmavina::options::Finish(set, parsed)) return *status;
  if (counts.empty()) counts = {32, 128, 256, 384, 512};

  // Every player is a socket on both sides of the loopback.
  tmavina::sys::RaiseFileLimit();
  signal(SIGPIPE, SIG_IGN);

  std::printf("%s na jádře 0, hráči na jádře 1; měřeno %d s od začátku kola.\n",
              bare ? "Holý odesílatel" : "Server", seconds);
  std::printf("%6s %7s %8s %8s %8s %9s %9s %6s %5s %7s %7s\n", "hráčů", "CPU %", "RSS MiB",
              "mezera50", "mezera99", "rozptyl50", "rozptyl99", "ztrát", "kol", "hráči %",
              "tick kB");
  for (int n : counts) {
    for (int r = 0; r < runs; ++r) {
      if (!run(n, seconds, stormSize, bare)) std::printf("%6d  měření se nepovedlo\n", n);
    }
  }
  return 0;
}
