// tmavina: the terminal game, or with "server" a stand-alone room with a console for the guide.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/tmavina/console.h"
#include "cmd/tmavina/options.h"
#include "cmd/tmavina/ui/ui.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "server") {
    return tmavina::cmd::RunServer(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  bool letters = false;
  tmavina::cmd::OptionSet set("tmavina");
  set.Bool("bez-obrazku", &letters, "zvířátka jako písmena místo obrázků");
  auto parsed = set.Parse(args);
  if (parsed.outcome == tmavina::cmd::OptionSet::Outcome::Help) {
    std::fputs(set.Usage().c_str(), stderr);
    return 0;
  }
  if (parsed.outcome == tmavina::cmd::OptionSet::Outcome::Error) {
    std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), set.Usage().c_str());
    return 2;
  }
  std::string err = tmavina::ui::RunUI(
      tmavina::cmd::Pictures(letters, std::getenv("TERM"), std::getenv("WT_SESSION")));
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}
