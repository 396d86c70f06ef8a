// tmavina-bot: fills a room with bot players and reports once a second what they measure.
#include <chrono>
#include <string>

#include "sys/sys.h"
#include "tools/bot.h"

using namespace std::chrono_literals;

namespace {

// Reports and errors as the system's console wants them (see sys::WriteAll).
void out(const std::string& text) {
  tmavina::sys::WriteAll(tmavina::sys::StandardOutput, text);
}
void err(const std::string& text) {
  tmavina::sys::WriteAll(tmavina::sys::StandardError, text);
}

}  // namespace

int main(int argc, char* argv[]) {
  tmavina::sys::Utf8Console utf8;
  tmavina::bot::Parsed p = tmavina::bot::ParseArgs(tmavina::sys::Arguments(argc, argv));
  if (!p.Opts) {
    out(p.Out);
    err(p.Err);
    return p.Status;
  }

  // Ctrl+C and the signals reach this loop alone: taken here, before any thread exists.
  tmavina::sys::Interrupts interrupts;
  tmavina::sys::IgnoreBrokenPipe();

  tmavina::bot::Fleet fleet(*p.Opts);
  if (auto failed = fleet.Connect()) {
    err("tmavina-bot: " + *failed + "\n");
    return 1;
  }

  auto nextReport = std::chrono::steady_clock::now() + 1s;
  for (;;) {
    auto got = interrupts.Wait(50ms);
    if (got == tmavina::sys::Interrupts::Got::Stop) break;
    if (got == tmavina::sys::Interrupts::Got::Mark) {
      out("úsek: " + tmavina::bot::Line(fleet.Mark()) + "\n");
    }
    fleet.Drive();
    if (std::chrono::steady_clock::now() >= nextReport) {
      nextReport += 1s;
      out(tmavina::bot::Line(fleet.Snapshot()) + "\n");
      if (fleet.AllLost()) {
        err("tmavina-bot: všechna spojení se serverem se přerušila.\n");
        return 1;
      }
    }
  }
  out("celkem: " + tmavina::bot::Line(fleet.Total()) + "\n");
  return 0;
}
