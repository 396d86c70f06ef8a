// tmavina: the terminal game, or with "server" a stand-alone room with a console for the guide.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/tmavina/console.h"
#include "cmd/tmavina/ui/run.h"
#include "options/options.h"
#include "sys/sys.h"

int main(int argc, char** argv) {
  // Czech in the options, the help and the error messages, also in a Windows console.
  tmavina::sys::Utf8Console utf8;
  std::vector<std::string> args = tmavina::sys::Arguments(argc, argv);
  if (!args.empty() && args[0] == "server") {
    return tmavina::cmd::RunServer(
        std::vector<std::string>(args.begin() + 1, args.end()),
        [](tmavina::server::Server& room, tmavina::cmd::LastLine& log) {
          return tmavina::ui::RunOverview(
              room, log,
              tmavina::ui::Pictures(false, std::getenv("TERM"), std::getenv("WT_SESSION")));
        });
  }
  bool letters = false, version = false;
  tmavina::options::OptionSet set("tmavina [volby]");
  set.Bool("bez-obrazku", &letters, "zvířátka jako písmena místo obrázků");
  tmavina::options::VersionOption(set, &version);
  set.Footer("Místnost pro třídu: tmavina server -nazev \"Třída 4.B\" (tmavina server -h)");
  if (auto status = tmavina::options::Finish(set, set.Parse(args))) return *status;
  if (version) {
    tmavina::sys::WriteAll(tmavina::sys::StandardOutput, tmavina::options::VersionLine());
    return 0;
  }
  tmavina::cmd::Ending end = tmavina::ui::RunUI(
      tmavina::ui::Pictures(letters, std::getenv("TERM"), std::getenv("WT_SESSION")));
  if (!end.Err.empty()) {
    tmavina::sys::WriteAll(tmavina::sys::StandardError, end.Err + "\n");
    return 1;
  }
  // The terminal is given back by now: a parent shell or session manager sees the signal.
  if (end.Signal) tmavina::sys::EndBySignal(end.Signal);
  return 0;
}
