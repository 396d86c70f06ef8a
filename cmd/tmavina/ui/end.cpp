// The end of a round, and the question before leaving the room.
#include "cmd/tmavina/ui/ui.h"
#include "text/text.h"

namespace tmavina::ui {

void ui::drawEnd(const client::View& c, int w, int h) {
  int bw = std::min(w - 4, 50);
  // Past h players the box is as high as the screen allows anyway.
  int players = static_cast<int>(std::min<std::size_t>(c.Players.size(), std::max(h, 0)));
  int bh = std::min(players + 8, h - 4);
  int x0 = (w - bw) / 2, y0 = (h - bh) / 2;
  for (int y = y0; y < y0 + bh; ++y) {
    for (int x = x0; x < x0 + bw; ++x) screen.Put(x, y, U' ', styleHighlight);
  }
  center(y0 + 1, "VŠICHNI SE NAŠLI!", styleHighlight.Foreground(term::Rgb(0xffe678)));
  center(y0 + 2, "Celá síť je propojená za " + text::MinSec(c.Elapsed), styleHighlight);
  center(y0 + 4, "Krystaly:", styleHighlight);
  int i = 0;
  for (const proto::PlayerInfo& p : c.Scores()) {
    int y = y0 + 5 + i;
    if (y >= y0 + bh - 2) break;
    std::string name = trim(p.Name, 16);
    std::size_t n = text::Count(name);
    if (n < 16) name.append(16 - n, ' ');
    center(y, std::string(animalLabel(p.Animal)) + " " + name + " ◆ " + std::to_string(p.Score),
           styleHighlight);
    ++i;
  }
  center(y0 + bh - 1, c.Host ? "Enter = další kolo" : "Čekáme na další kolo…",
         styleHighlight.Foreground(term::Rgb(0xf0be50)));
}

void ui::drawAsk() {
  if (!ask) return;
  drawQuestion(screen, "  Opravdu odejít z místnosti? A = ano · N = ne  ");
}

}  // namespace tmavina::ui
