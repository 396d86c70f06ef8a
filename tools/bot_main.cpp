// tmavina-bot: fills a room with bot players and reports once a second what they measure.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tools/bot.h"

using namespace std::chrono_literals;

int main(int argc, char* argv[]) {
  tmavina::bot::Parsed p = tmavina::bot::ParseArgs(argc, argv);
  if (!p.Opts) {
    std::fputs(p.Out.c_str(), stdout);
    std::fputs(p.Err.c_str(), stderr);
    return p.Status;
  }

  // Signals are taken by the main loop alone: blocked here, before any thread exists.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  tmavina::bot::Fleet fleet(*p.Opts);
  if (auto err = fleet.Connect()) {
    std::fprintf(stderr, "tmavina-bot: %s\n", err->c_str());
    return 1;
  }

  auto nextReport = std::chrono::steady_clock::now() + 1s;
  for (;;) {
    timespec beat{0, 50'000'000};
    int sig = sigtimedwait(&sigs, nullptr, &beat);
    if (sig == SIGINT || sig == SIGTERM) break;
    if (sig == SIGUSR1) {
      std::printf("úsek: %s\n", tmavina::bot::Line(fleet.Mark()).c_str());
      std::fflush(stdout);
    }
    fleet.Drive();
    if (std::chrono::steady_clock::now() >= nextReport) {
      nextReport += 1s;
      std::printf("%s\n", tmavina::bot::Line(fleet.Snapshot()).c_str());
      std::fflush(stdout);
      if (fleet.AllLost()) {
        std::fprintf(stderr, "tmavina-bot: všechna spojení se serverem se přerušila.\n");
        return 1;
      }
    }
  }
  std::printf("celkem: %s\n", tmavina::bot::Line(fleet.Total()).c_str());
  std::fflush(stdout);
  return 0;
}
