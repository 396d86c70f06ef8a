// Load test: a real server in this process and N bot players in a tmavina-bot process, over
// loopback. For each N it reports the tick gap the bots see (median, 99th percentile), the
// server thread's CPU time per tick and share of one core, and this process's memory.
//
//   load_bench [-sekund S] [-nice K] [N ...]   (default: 8 32 128 256, 15 s each, K 0)
//
// The bots share the machine with the server; -nice lowers their priority, which shows what
// the server itself keeps up with when the load generator does not compete with it.
// Run by hand; the machine is shared, so read the numbers as a shape, not to the millisecond.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc.h"
#include "options/options.h"
#include "server/server.h"
#include "sys/sys.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The bot process, with its standard output read through a pipe.
struct Bots {
  tmavina::support::Process proc;

  Bots(int port, int n, int niceness) : proc(args(port, n, niceness)) {}
  static std::vector<std::string> args(int port, int n, int niceness) {
    std::vector<std::string> a = {TMAVINA_BOT, "-adresa", "127.0.0.1:" + std::to_string(port),
                                  "-pocet", std::to_string(n)};
    if (niceness != 0) a.insert(a.begin(), {"/usr/bin/nice", "-n", std::to_string(niceness)});
    return a;
  }

  // Asks for the numbers since the last time, and reads until they have come; the line, or
  // empty.
  std::string period(std::chrono::seconds deadline) {
    proc.Signal(SIGUSR1);
    const std::string prefix = "úsek: ";
    std::string line;
    proc.ReadUntil(
        [&] {
          for (std::size_t at = 0; (at = proc.Out.find(prefix, at)) != std::string::npos; ++at) {
            if (at != 0 && proc.Out[at - 1] != '\n') continue;
            std::size_t nl = proc.Out.find('\n', at);
            if (nl == std::string::npos) return false;
            line = proc.Out.substr(at, nl - at);
            proc.Out.erase(0, nl + 1);
            return true;
          }
          return false;
        },
        deadline);
    return line;
  }

  // What the bots said on their error output, for a run that went wrong.
  std::string errors() {
    proc.ReadUntil([] { return false; }, std::chrono::seconds(1));
    return proc.Err;
  }

  // Stops the bots; their CPU time in seconds.
  double stop() {
    proc.Signal(SIGINT);
    rusage ru{};
    proc.Wait(std::chrono::seconds(30), &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  }
};

struct Period {
  long long ticks = 0, steps = 0, meetings = 0, ends = 0, lost = 0;
  double median = -1, p99 = -1;
};

// "úsek: ticky T · mezera mezi ticky medián M ms, p99 P ms · kroky S · setkání X · konce kol
// E · ztracená spojení L"
Period parse(const std::string& line) {
  Period p;
  auto num = [&](const std::string& key) -> std::string {
    std::size_t at = line.find(key);
    if (at == std::string::npos) return "";
    std::istringstream in(line.substr(at + key.size()));
    std::string v;
    in >> v;
    return v;
  };
  p.ticks = std::atoll(num("ticky ").c_str());
  if (std::string m = num("medián "); !m.empty()) p.median = std::atof(m.c_str());
  if (std::string m = num("p99 "); !m.empty()) p.p99 = std::atof(m.c_str());
  p.steps = std::atoll(num("kroky ").c_str());
  p.meetings = std::atoll(num("setkání ").c_str());
  p.ends = std::atoll(num("konce kol ").c_str());
  p.lost = std::atoll(num("spojení ").c_str());
  return p;
}

bool run(int n, int seconds, int niceness) {
  double rss0 = tmavina::bench::RssMiB();
  std::set<int> before = tmavina::bench::Threads();
  auto srv = tmavina::server::Server::New("Zátěž", "", 0, 0);
  srv->Log = [](const std::string&) {};
  // Every bot greets from this machine's one address.
  srv->Limits.GreetBurst = 1e9;
  srv->Limits.NewPerRound = 1 << 30;
  if (auto ec = srv->Listen(); ec) {
    std::fprintf(stderr, "server: %s\n", ec.message().c_str());
    return false;
  }
  std::vector<int> serverThreads;
  for (int t : tmavina::bench::Threads()) {
    if (!before.contains(t)) serverThreads.push_back(t);
  }
  auto serverCpu = [&] {
    double ns = 0;
    for (int t : serverThreads) ns += tmavina::bench::CpuNs(t);
    return ns;
  };

  Bots bots(srv->Port(), n, niceness);
  auto connectBy = steady::now() + 30s + n * 100ms;
  while (srv->Status().second.size() < static_cast<std::size_t>(n)) {
    if (steady::now() > connectBy) {
      std::fprintf(stderr, "%d botů: připojilo se jen %zu\n%s", n, srv->Status().second.size(),
                   bots.errors().c_str());
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }

  srv->Start();
  int rounds = 1;
  auto keepPlaying = [&](std::chrono::steady_clock::duration d) {
    auto end = steady::now() + d;
    while (steady::now() < end) {
      std::this_thread::sleep_for(100ms);
      if (srv->Status().first == tmavina::proto::phase::End) {
        srv->Start();
        ++rounds;
      }
    }
  };
  keepPlaying(3s);  // warm-up: the first start line, the first plans
  if (bots.period(30s).empty()) {
    std::fprintf(stderr, "%d botů: neodpověděli na začátku měření\n%s", n, bots.errors().c_str());
    return false;
  }

  double cpu0 = serverCpu();
  auto t0 = steady::now();
  keepPlaying(std::chrono::seconds(seconds));
  double cpu1 = serverCpu();
  double wall = std::chrono::duration<double>(steady::now() - t0).count();
  double rss = tmavina::bench::RssMiB();
  std::string line = bots.period(30s);
  double botCpu = bots.stop();
  if (line.empty()) {
    std::fprintf(stderr, "%d botů: neodpověděli na konci měření\n%s", n, bots.errors().c_str());
    return false;
  }
  Period p = parse(line);

  double serverTicks = static_cast<double>(p.ticks) / n;
  double cpuPerTick = serverTicks > 0 ? (cpu1 - cpu0) / serverTicks / 1e3 : 0;
  std::printf("%5d %9.0f %9.1f %9.1f %11.0f %8.1f %9.1f %8.1f %8.0f %6lld %6d %s\n", n, serverTicks,
              p.median, p.p99, cpuPerTick, (cpu1 - cpu0) / 1e9 / wall * 100, rss, rss - rss0,
              botCpu / (wall + 3) * 100, p.lost, rounds, p.p99 >= 0 && p.p99 < 60 ? "ano" : "ne");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  int seconds = 15;
  int niceness = 0;
  tmavina::options::OptionSet set("load_bench [volby] [POČET_BOTŮ ...]");
  set.Int("sekund", &seconds, "jak dlouho měřit každý počet", "S");
  set.Int("nice", &niceness, "o kolik snížit prioritu botů", "K");
  auto parsed = set.Parse(std::vector<std::string>(argv + 1, argv + argc));
  std::vector<int> counts = tmavina::options::Numbers(parsed, 1);
  if (auto status = tmavina::options::Finish(set, parsed)) return *status;
  if (counts.empty()) counts = {8, 32, 128, 256};

  // Every bot is a socket on both sides.
  tmavina::sys::RaiseFileLimit();
  signal(SIGPIPE, SIG_IGN);

  std::printf("Měřeno %d s po 3 s zahřátí, boti s nice %d; mezera = čas mezi dvěma ticky u botů.\n",
              seconds, niceness);
  std::printf("%5s %9s %9s %9s %11s %8s %9s %8s %8s %6s %6s %s\n", "boti", "ticků", "medián",
              "p99 ms", "CPU/tick µs", "CPU %", "RSS MiB", "+MiB", "boti %", "ztrát", "kol",
              "p99<60");
  for (int n : counts) {
    if (!run(n, seconds, niceness)) std::printf("%5d  měření se nepovedlo\n", n);
  }
  return 0;
}
