// The map around the player, the animals seen and sensed, and the overlays on top.
#include <algorithm>
#include <array>
#include <optional>

#include "cmd/tmavina/ui/play.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

struct label {
  int x;
  int y;
  std::string text;
};

// A map cell's tile as code points, and the column of each within the cell's two.
struct decoded {
  std::array<char32_t, 2> ch{};
  std::array<int, 2> at{};
  int n = 0;
  term::Style st;
};

// As put would lay the tile out.
decoded decode(const tile& g) {
  decoded d{.st = g.st};
  int x = 0;
  for (char32_t cp : text::Decode(g.text)) {
    if (d.n == 2) break;
    d.ch[d.n] = cp;
    d.at[d.n++] = x;
    x += cp >= 0x20 && cp < 0x7f ? 1 : std::max(1, text::Width(cp));
  }
  return d;
}

}  // namespace

void playMode::drawGame(const client::View& c, int w, int h) {
  int panel = w >= 90 ? 30 : 0;
  int cols = (w - panel) / 2;
  int rows = h - 3;
  auto me = c.Me();
  // A position off the map gives the view of the nearest edge; taken as sent, one near the
  // ends of the integers would overflow here.
  auto onMap = [](std::int64_t v, std::int64_t size) {
    return std::clamp<std::int64_t>(v, 0, size);
  };
  std::int64_t viewX = clampView(me ? onMap(me->X, c.W) - cols / 2 : 0, c.W, cols);
  std::int64_t viewY = clampView(me ? onMap(me->Y, c.H) - rows / 2 : 0, c.H, rows);

  // Thousands of cells share a handful of glyphs: each is decoded once per frame.
  std::array<std::optional<decoded>, 256> seenGlyphs;
  const decoded unseen = decode(unseenTile), outside = decode({"  ", styleNormal});
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      std::int64_t mx = viewX + i, my = viewY + j;
      const decoded* g = &outside;
      if (mx >= 0 && my >= 0 && mx < c.W && my < c.H) {
        if (c.IsSeen(mx, my)) {
          auto& known = seenGlyphs[c.At(mx, my)];
          if (!known) known = decode(cellTile(c.At(mx, my)));
          g = &*known;
        } else {
          g = &unseen;
        }
      }
      for (int k = 0; k < g->n; ++k) app.screen.Put(2 * i + g->at[k], j + 1, g->ch[k], g->st);
    }
  }

  std::vector<label> labels;
  bool blinkOn = (app.wallMillis() / blinkMillis) % 2 == 0;
  for (const auto& [id, p] : c.Pos) {
    // Only positions on the map: nothing a server sends can make the arithmetic below overflow.
    if (p.X < 0 || p.Y < 0 || p.X >= c.W || p.Y >= c.H) continue;
    int s = c.Sees(p);
    if (s == 0) continue;
    std::int64_t sx = 2 * (p.X - viewX), sy = p.Y - viewY + 1;
    if (sx < 0 || sx >= 2 * cols || sy < 1 || sy > rows) continue;
    int x = static_cast<int>(sx), y = static_cast<int>(sy);
    if (s == 1) {
      blinking = true;
      if (blinkOn) app.put(x, y, "??", styleSensed);
      continue;
    }
    proto::PlayerInfo info = c.Player(p.ID);
    term::Style st = playerStyle(p.Group, app.pictures);
    app.put(x, y, p.Online ? app.animalLabel(info.Animal) : "zz", st);
    if (p.ID != c.ID) labels.push_back({x, y - 1, info.Name});
  }
  for (const label& l : labels) {
    if (l.y <= 0) continue;
    app.put(l.x - text::Width(l.text) / 2 + 1, l.y, l.text, styleNormal.WithBold());
  }

  if (panel == 30) drawMeets(c, w - 30, w, h);
  drawHUD(c, w, h, me.value_or(proto::Position{}));
  drawFlashes(c, cols);
  if (c.Phase == client::Phase::End) drawEnd(c, w, h);
  drawAsk();
}

}  // namespace tmavina::ui
