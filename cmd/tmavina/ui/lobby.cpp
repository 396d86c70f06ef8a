// The waiting room before a round.
#include <climits>

#include "cmd/tmavina/ui/ui.h"

namespace tmavina::ui {

void ui::drawLobby(const client::View& c, int w, int h) {
  drawLogo(2);
  center(7, c.Room, styleTitle);
  center(8, "server: " + c.Addr(), styleHint);
  // The founder's own room answers on 127.0.0.1 here: the others need the network's address.
  if (c.Host && server) {
    std::string where;
    for (const std::string& ip : hostIPs) where += (where.empty() ? "" : " · ") + ip;
    center(9, "pro ostatní: " + (where.empty() ? "jen tento počítač (bez sítě)" : where),
           styleHint);
  }
  center(10, "V místnosti jsou:", styleNormal.WithBold());
  drawPlayerGrid(screen, pictures, c.Players, c.ID, 0, w, 12, INT_MAX);
  int n = std::clamp((w - 4) / 24, 1, 3);
  int full = static_cast<int>(c.Players.size()) / n;
  if (c.Host) {
    center(15 + full, "Jsi zakladatel místnosti. Až budou všichni tady, zmáčkni Enter.",
           styleTitle);
  } else {
    center(15 + full, "Čekáme, až průvodce spustí hru…", styleNormal);
  }
  center(h - 2, "Esc = odejít", styleHint);
  drawAsk();
}

}  // namespace tmavina::ui
