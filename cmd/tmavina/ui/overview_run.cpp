// The overview on the real terminal, following a real room.
#include "cmd/shared/shared.h"
#include "cmd/tmavina/ui/overview.h"
#include "cmd/tmavina/ui/run.h"
#include "net/net.h"
#include "server/server.h"
#include "term/terminal.h"

namespace tmavina::ui {

cmd::Ending RunOverview(server::Server& room, cmd::LastLine& log, bool pictures) {
  try {
    auto [screen, err] = term::OpenTerminal();
    if (!screen) return {.Err = err};
    // The screen goes last: the terminal is given back on every way out.
    overview o(*screen, pictures, room.Room, net::PlayerIPs());
    o.watch = [&room](server::Recording& r) { return room.Watch(r); };
    o.start = [&room] { room.Start(); };
    o.lastLog = [&log] { return log.Get(); };
    return {.Signal = overviewLoop(o)};
  } catch (const std::exception& e) {
    return {.Err = std::string("Přehled spadl: ") + e.what()};
  }
}

}  // namespace tmavina::ui
