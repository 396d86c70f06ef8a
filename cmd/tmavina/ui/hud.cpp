// The status bar on top, the newest message and the help line at the bottom.
#include "cmd/tmavina/ui/play.h"

namespace tmavina::ui {

namespace {

// The hot-and-cold hint from column x of the status bar on.
void drawHint(term::Screen& screen, const client::View& c, int x, int total) {
  client::RadarReading r = c.Radar();
  if (!r.Text.empty()) {
    x = put(screen, x, 0, "kamarád: ", styleHighlight);
    int level = std::clamp(r.Level, 0, 5);
    put(screen, x, 0, " " + r.Text + " " + r.Arrow + " ",
        styleNormal.Background(term::Rgb(radarColors[level]))
            .Foreground(term::Palette(0))
            .WithBold());
  } else if (total > 1) {
    put(screen, x, 0, "všichni jsou v partě!", styleHighlight);
  }
}

}  // namespace

void playMode::drawHUD(const client::View& c, int w, int h, const proto::Position& own) {
  for (int x = 0; x < w; ++x) {
    app.screen.Put(x, 0, U' ', styleHighlight);
    app.screen.Put(x, h - 2, U' ', styleNormal);
    app.screen.Put(x, h - 1, U' ', styleNormal);
  }
  proto::PlayerInfo info = c.Player(c.ID);
  auto [inGroup, total] = c.Group();
  int x = app.put(1, 0, "TMAVINA", styleHighlight.Foreground(term::Rgb(0xf0be50)));
  std::string status = "  " + std::string(app.animalLabel(info.Animal)) + " " + info.Name +
                       "   ◆ " + std::to_string(own.Score) + "   ";
  // Who came after the round's end has no group in it, and nobody left to look for.
  if (c.Phase == client::Phase::End && c.Late) {
    app.put(x, 0, status, styleHighlight);
  } else {
    x = app.put(x, 0,
                status + "parta " + std::to_string(inGroup) + "/" + std::to_string(total) + "   ",
                styleHighlight);
    drawHint(app.screen, c, x, total);
  }
  for (const std::string& m : lastN(c.Texts, 1)) app.put(1, h - 2, m, styleTitle);
  app.put(1, h - 1, "šipky nebo WASD = kopej · Esc = odejít", styleHint);
}

}  // namespace tmavina::ui
