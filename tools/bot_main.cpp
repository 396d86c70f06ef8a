// tmavina-bot: fills a room with bot players and reports once a second what they measure.
#include <chrono>
#include <cstdio>

#include "sys/sys.h"
#include "tools/bot.h"

using namespace std::chrono_literals;

int main(int argc, char* argv[]) {
  tmavina::sys::Utf8Console utf8;
  tmavina::bot::Parsed p = tmavina::bot::ParseArgs(tmavina::sys::Arguments(argc, argv));
  if (!p.Opts) {
    std::fputs(p.Out.c_str(), stdout);
    std::fputs(p.Err.c_str(), stderr);
    return p.Status;
  }

  // Ctrl+C and the signals reach this loop alone: taken here, before any thread exists.
  tmavina::sys::Interrupts interrupts;
  tmavina::sys::IgnoreBrokenPipe();

  tmavina::bot::Fleet fleet(*p.Opts);
  if (auto err = fleet.Connect()) {
    std::fprintf(stderr, "tmavina-bot: %s\n", err->c_str());
    return 1;
  }

  auto nextReport = std::chrono::steady_clock::now() + 1s;
  for (;;) {
    auto got = interrupts.Wait(50ms);
    if (got == tmavina::sys::Interrupts::Got::Stop) break;
    if (got == tmavina::sys::Interrupts::Got::Mark) {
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
