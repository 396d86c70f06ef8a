// Who has met whom: the panel at the right edge and the banners of fresh meetings.
#include "cmd/tmavina/ui/play.h"
#include "text/text.h"

namespace tmavina::ui {

// Blanks columns x0 to x1 - 1 before writing, so that nothing drawn there earlier shows between
// the texts.
void playMode::drawMeets(const client::View& c, int x0, int x1, int h) {
  for (int y = 1; y <= h - 3; ++y) {
    for (int x = x0; x < x1; ++x) app.screen.Put(x, y, U' ', styleNormal);
    app.screen.Put(x0, y, U'│', styleHint);
  }
  // The client keeps only the newest meetings; the count covers the whole round.
  app.put(x0 + 2, 2, "SETKÁNÍ: " + std::to_string(c.MeetCount), styleTitle);
  if (c.Meets.empty()) {
    app.put(x0 + 2, 4, "Zatím nikdo.", styleHint);
    return;
  }
  int y = 4;
  // The walk starts at the back, so when the rows run out it is the front of the list that is cut.
  // With h = 20 the list has rows 4 to 16, at most 13 meetings.
  for (auto it = c.Meets.rbegin(); it != c.Meets.rend() && y < h - 3; ++it, ++y) {
    proto::PlayerInfo a = c.Player(it->A), b = c.Player(it->B);
    int x = app.put(
        x0 + 2, y,
        std::string(app.animalLabel(a.Animal)) + std::string(app.animalLabel(b.Animal)) + " ",
        styleNormal);
    int room = x1 - x - 1;
    if (room >= 1) app.put(x, y, clip(a.Name + " a " + b.Name, room), styleNormal);
  }
}

void playMode::drawFlashes(const client::View& c, int middle) {
  int y = 2;
  term::Style banner = styleHighlight.Foreground(term::Rgb(0xfff0aa));
  for (const client::Flash& f : c.ActiveFlashes()) {
    proto::PlayerInfo a = c.Player(f.A), b = c.Player(f.B);
    std::string t = "  SETKÁNÍ!  " + std::string(app.animalLabel(a.Animal)) + " " + a.Name + " a " +
                    std::string(app.animalLabel(b.Animal)) + " " + b.Name + "  ";
    int width = text::Width(t);
    // Centred on middle, but never left of column 0: a width of 40 around column 15 would start at
    // -5, so it starts at 0 and reaches further right.
    int x = std::max(0, middle - width / 2);
    for (int i = x; i < x + width; ++i) {
      app.screen.Put(i, y - 1, U' ', styleHighlight);
      app.screen.Put(i, y + 1, U' ', styleHighlight);
    }
    app.put(x, y, t, banner);
    // A banner covers rows y - 1 to y + 1, so a step of 4 leaves one row free: rows 1 to 3, then 5
    // to 7.
    y += 4;
  }
}

}  // namespace tmavina::ui
