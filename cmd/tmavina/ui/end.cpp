// The end of a round, and the question before leaving the room.
#include <algorithm>

#include "cmd/tmavina/ui/play.h"
#include "text/text.h"

namespace tmavina::ui {

void playMode::drawEnd(const client::View& c, int w, int h) {
  int bw = std::min(w - 4, 50);
  // Past h players the box is as high as the screen allows anyway.
  int players = static_cast<int>(std::min<std::size_t>(c.Players.size(), std::max(h, 0)));
  // Eight rows go to the frame and headings, and two rows of the screen stay free above and below.
  // With 30 players on 24 rows the box is 20 high.
  int bh = std::min(players + 8, h - 4);
  int x0 = (w - bw) / 2, y0 = (h - bh) / 2;
  for (int y = y0; y < y0 + bh; ++y) {
    for (int x = x0; x < x0 + bw; ++x) app.screen.Put(x, y, U' ', styleHighlight);
  }
  app.center(y0 + 1, "VŠICHNI SE NAŠLI!", styleHighlight.Foreground(term::Rgb(0xffe678)));
  app.center(y0 + 2, "Celá síť je propojená za " + text::MinSec(c.Elapsed), styleHighlight);
  app.center(y0 + 4, "Krystaly:", styleHighlight);
  std::vector<proto::PlayerInfo> ranking = c.Scores();
  // Seven rows are not for players: five above the list, a blank one and the closing line. A box
  // of 20 leaves 13.
  int rows = std::max(0, bh - 7);
  std::size_t shown = std::min(ranking.size(), static_cast<std::size_t>(rows));
  bool cut = ranking.size() > shown;
  if (cut && shown >= 2) {
    // The last row sums up the rest; the own row is never among them.
    shown -= 1;
    auto own = std::find_if(ranking.begin(), ranking.end(),
                            [&](const proto::PlayerInfo& p) { return p.ID == c.ID; });
    auto last = ranking.begin() + static_cast<std::ptrdiff_t>(shown - 1);
    // Overwrites the entry in the local ranking instead of shifting the others: with 13 rows, 12
    // players are shown and the own entry takes index 11. The player it replaces is counted in the
    // rest, so the sum stays right.
    if (own != ranking.end() && own > last) *last = *own;
  } else if (cut) {
    // A single row cannot hold both a player and the sum, so the sum takes it and counts
    // everybody.
    shown = 0;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const proto::PlayerInfo& p = ranking[i];
    std::string name = clip(p.Name, 16);
    std::size_t n = text::Count(name);
    // Each row is centred on its own; equal name lengths keep the columns aligned while the scores
    // have equally many digits.
    if (n < 16) name.append(16 - n, ' ');
    app.center(
        y0 + 5 + static_cast<int>(i),
        std::string(app.animalLabel(p.Animal)) + " " + name + " ◆ " + std::to_string(p.Score),
        styleHighlight);
  }
  if (cut && rows > 0) {
    app.center(y0 + 5 + static_cast<int>(shown),
               "… a další " + std::to_string(ranking.size() - shown), styleHighlight);
  }
  app.center(y0 + bh - 1, c.Host ? "Enter = další kolo" : "Čekáme na další kolo…",
             styleHighlight.Foreground(term::Rgb(0xf0be50)));
}

void playMode::drawAsk() {
  // Called last by drawGame and drawLobby, so the question lies over everything else.
  if (!ask) return;
  drawQuestion(app.screen, "  Opravdu odejít z místnosti? A = ano · N = ne  ");
}

}  // namespace tmavina::ui
