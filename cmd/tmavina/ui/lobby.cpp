// The waiting room before a round.
#include <algorithm>

#include "cmd/tmavina/ui/play.h"

namespace tmavina::ui {

void playMode::drawLobby(const client::View& c, int w, int h) {
  app.drawLogo(2);
  app.center(7, c.Room, styleTitle);
  app.center(8, "server: " + c.Addr(), styleHint);
  // The founder's own room answers on 127.0.0.1 here: the others need the network's address.
  if (c.Host && app.server) {
    std::string where;
    for (const std::string& ip : app.hostIPs) where += (where.empty() ? "" : " · ") + ip;
    app.center(9, "pro ostatní: " + (where.empty() ? "jen tento počítač (bez sítě)" : where),
               styleHint);
  }
  app.center(10, "V místnosti jsou:", styleNormal.WithBold());

  const int top = 12;
  int n = std::clamp((w - 4) / 24, 1, 3);
  int count = static_cast<int>(c.Players.size());
  int instruction = top + 3 + count / n;
  // A class too big for the screen: the grid gives up rows so that the instruction keeps its own
  // row above "Esc = odejít", with one blank row before it, and sums up the rest in its last
  // place.
  int bottom = instruction;
  if (instruction > h - 3) {
    instruction = std::max(h - 3, top + 1);
    bottom = std::max(instruction - 1, top + 1);
  }
  std::vector<proto::PlayerInfo> list = c.Players;
  std::size_t places = static_cast<std::size_t>(bottom - top) * static_cast<std::size_t>(n);
  if (list.size() > places && places >= 2) {
    // Everybody must find themselves: the own entry takes the last place before the sum.
    auto own = std::find_if(list.begin(), list.end(),
                            [&](const proto::PlayerInfo& p) { return p.ID == c.ID; });
    auto last = list.begin() + static_cast<std::ptrdiff_t>(places - 2);
    if (own != list.end() && own > last) std::rotate(last, own, own + 1);
  }
  drawPlayerGrid(app.screen, app.pictures, list, c.ID, 0, w, top, bottom);
  if (c.Host) {
    app.center(instruction, "Jsi zakladatel místnosti. Až budou všichni tady, zmáčkni Enter.",
               styleTitle);
  } else {
    app.center(instruction, "Čekáme, až průvodce spustí hru…", styleNormal);
  }
  app.center(h - 2, "Esc = odejít", styleHint);
  drawAsk();
}

}  // namespace tmavina::ui
