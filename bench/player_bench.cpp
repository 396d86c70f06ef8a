// The player's program in a real room: a room in this process with 30 bots and one observing
// client (31 connections), and the tmavina program on a pseudo-terminal of 120 × 40 as the 32nd
// player; the bots walk at random. Reports the program's CPU while its player stands still and
// while it steps 5 times a second; how long after a tick reaches the observer the program writes
// to its terminal (for the ticks after which it writes before the next tick or key comes, other
// than at a blink of the sensed players' marks); how long after a key; and how often its
// interface thread wakes for neither a key nor a frame written: a frame composed while nothing
// on screen changed (ncurses sends nothing for it), or the loop's own look once a second, which
// composes nothing.
//
// player_bench [tmavina [seconds]]; run it in a network namespace of its own:
//   unshare -n sh -c 'ip link set lo up; build/bench/player_bench'
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc.h"
#include "client/client.h"
#include "server/server.h"
#include "tools/bot.h"

namespace {

using namespace tmavina;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "player_bench: %s\n", why.c_str());
  std::exit(1);
}

// How often the thread has given up the CPU to wait: each wait of the interface's loop that
// ended, as the loop waits for nothing else.
long waits(pid_t pid, pid_t tid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return 0;
}

double cpuNs(pid_t pid) {
  double ns = 0;
  for (int tid : bench::Threads(std::to_string(pid))) ns += bench::CpuNs(tid, std::to_string(pid));
  return ns;
}

// What happened, by the bench's clock: ticks reaching the observer, writes reaching the
// terminal.
struct output {
  Clock::time_point at;
  std::size_t bytes = 0;
  // Within a few ms after a multiple of 300 ms of Unix time, when sensed players blink: such a
  // write is the blink's, not a tick's.
  bool blink = false;
};

struct record {
  std::mutex mu;
  std::vector<Clock::time_point> ticks;
  std::vector<output> writes;
  std::vector<Clock::time_point> keys;
};

struct figures {
  double cpuPercent = 0;
  double p50 = 0, p99 = 0;        // ms from a tick to the next write, for ticks followed by one
  std::size_t shown = 0;          // such ticks
  double keyP50 = 0, keyP99 = 0;  // ms from a key to the next write
  std::size_t ticks = 0;
  std::size_t writes = 0;
  double bytes = 0;
  std::size_t frames = 0;  // bursts of writes: one frame may take several
  long wakes = 0;          // of the interface thread
  long idle = 0;           // of those, neither for a key nor followed by a frame
};

figures measure(record& r, pid_t pid, std::chrono::seconds span,
                const std::function<void()>& during) {
  {
    std::lock_guard lock(r.mu);
    r.ticks.clear();
    r.writes.clear();
    r.keys.clear();
  }
  const double cpu0 = cpuNs(pid);
  // The interface runs on the program's main thread.
  const long waits0 = waits(pid, pid);
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < span) during();
  const double cpu1 = cpuNs(pid);
  const long waits1 = waits(pid, pid);
  const double wall = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  figures f;
  f.cpuPercent = 100 * (cpu1 - cpu0) / wall;
  f.wakes = waits1 - waits0;
  std::lock_guard lock(r.mu);
  f.ticks = r.ticks.size();
  f.writes = r.writes.size();
  for (std::size_t i = 0; i < r.writes.size(); ++i) {
    f.bytes += static_cast<double>(r.writes[i].bytes);
    if (i == 0 || r.writes[i].at - r.writes[i - 1].at > 3ms) ++f.frames;
  }
  // The first write after each moment in from, before the moment after it and, for ticks,
  // before any key typed meanwhile (whose write it may be) and not at a blink.
  auto after = [&](const std::vector<Clock::time_point>& from, bool keysToo) {
    std::vector<double> lat;
    std::size_t w = 0, k = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
      const auto t = from[i];
      // The program may get the next tick a little before the observer does.
      auto end = i + 1 < from.size() ? from[i + 1] - (keysToo ? 1ms : 0ms) : t + 50ms;
      while (k < r.keys.size() && r.keys[k] <= t) ++k;
      if (keysToo && k < r.keys.size()) end = std::min(end, r.keys[k]);
      while (w < r.writes.size() && (r.writes[w].at < t || (keysToo && r.writes[w].blink))) ++w;
      if (w < r.writes.size() && r.writes[w].at < end) {
        lat.push_back(std::chrono::duration<double, std::milli>(r.writes[w].at - t).count());
      }
    }
    std::sort(lat.begin(), lat.end());
    return lat;
  };
  auto rank = [](const std::vector<double>& lat, double q) {
    return lat.empty() ? 0.0
                       : lat[std::min(lat.size() - 1, static_cast<std::size_t>(q * lat.size()))];
  };
  // A key that steps wakes the loop twice: for the key, which composes nothing, and for the
  // client's new view.
  f.idle =
      std::max<long>(f.wakes - static_cast<long>(f.frames) - static_cast<long>(r.keys.size()), 0);
  const std::vector<double> ticks = after(r.ticks, true), keys = after(r.keys, false);
  f.shown = ticks.size();
  f.p50 = rank(ticks, 0.5);
  f.p99 = rank(ticks, 0.99);
  f.keyP50 = rank(keys, 0.5);
  f.keyP99 = rank(keys, 0.99);
  return f;
}

void print(const char* what, const figures& f, int seconds) {
  std::printf(
      "%-9s CPU %.2f %% of a core | tick -> write p50 %.2f ms p99 %.2f ms (%zu of %zu ticks) | "
      "key -> write p50 %.2f ms p99 %.2f ms | %.1f frames/s in %.1f writes/s, %.0f B/s | "
      "interface woke %.1f/s, %.1f/s for neither a key nor a frame\n",
      what, f.cpuPercent, f.p50, f.p99, f.shown, f.ticks, f.keyP50, f.keyP99,
      static_cast<double>(f.frames) / seconds, static_cast<double>(f.writes) / seconds,
      f.bytes / seconds, static_cast<double>(f.wakes) / seconds,
      static_cast<double>(f.idle) / seconds);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string exe = argc > 1 ? argv[1] : TMAVINA_EXE;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  std::signal(SIGPIPE, SIG_IGN);

  auto srv = server::Server::New("Dav", "", 0, 0);
  srv->Log = [](const std::string&) {};
  if (srv->Listen()) fail("the room does not listen");
  const std::string addr = "127.0.0.1:" + std::to_string(srv->Port());

  bot::Fleet fleet({.Addr = addr, .Count = 30});
  if (auto err = fleet.Connect()) fail(*err);
  record rec;
  auto [observer, err] =
      client::Dial(addr, "Pozorovatel", "liska", "", {.Applied = [&](const proto::Msg& m) {
                     if (m.T != proto::kind::Tick) return;
                     std::lock_guard lock(rec.mu);
                     rec.ticks.push_back(Clock::now());
                   }});
  if (err) fail("the observer cannot connect");

  int master = -1;
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 120;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("TMAVINA_JMENO", "Hráč", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    char buf[65536];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(rec.mu);
      const auto unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      rec.writes.push_back({Clock::now(), static_cast<std::size_t>(n), unixMs % 300 < 5});
    }
  });
  auto type = [&](std::string_view keys) {
    {
      std::lock_guard lock(rec.mu);
      rec.keys.push_back(Clock::now());
    }
    if (write(master, keys.data(), keys.size()) < 0) fail("typing");
  };

  // The name comes from the environment; no room is found here, so Enter opens the address.
  std::this_thread::sleep_for(1s);
  type("\r");
  std::this_thread::sleep_for(500ms);
  type("\r");
  std::this_thread::sleep_for(300ms);
  type(addr + "\r");
  const auto until = Clock::now() + 10s;
  while (srv->Status().second.size() < 32) {
    if (Clock::now() > until) fail("the program did not join the room");
    std::this_thread::sleep_for(50ms);
  }
  srv->Start();
  while (observer->Latest()->Phase != client::Phase::Game) std::this_thread::sleep_for(10ms);
  // The bots walk at random, digging: they keep the ticks full of moves, but seldom all meet,
  // which would end the round.
  std::atomic<bool> driving = true;
  std::thread driver([&] {
    std::mt19937 rng(1);
    while (driving) {
      for (client::Client* c : fleet.Clients()) c->Move(proto::Dirs[rng() % proto::Dirs.size()]);
      std::this_thread::sleep_for(150ms);
    }
  });
  std::this_thread::sleep_for(2s);

  const auto span = std::chrono::seconds(seconds);
  figures standing = measure(rec, pid, span, [] { std::this_thread::sleep_for(100ms); });
  bool right = true;
  figures stepping = measure(rec, pid, span, [&] {
    type(right ? "\x1b[C" : "\x1b[D");
    right = !right;
    std::this_thread::sleep_for(200ms);
  });
  std::printf("%s, 120 x 40, 30 bots + observer, %d s each; phase at the end: %s\n", exe.c_str(),
              seconds, proto::PhaseText(observer->Latest()->Phase));
  print("standing", standing, seconds);
  print("stepping", stepping, seconds);

  driving = false;
  driver.join();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  stop = true;
  reader.join();
  return 0;
}
