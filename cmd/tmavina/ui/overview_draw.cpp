// The overview's frame: the room's band on top, the map or the lobby, the panel on the right,
// the end of a round, the log and the keys at the bottom.
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "cmd/tmavina/ui/overview.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

constexpr int panelWidth = 30;

// Crystals dimmer than the game draws them, and never a letter: on the overview the letters are
// players.
constexpr term::Color crystalDim = term::Rgb(0x2d9bb4);

// A player on the map: the group's letter, bold in the group's colour, on the open ground the
// player stands on; offline ones in grey.
term::Style letterStyle(const proto::Position& p) {
  if (!p.Online) return styleOpen.Foreground(styleHint.Fg);
  return styleOpen.Foreground(term::Rgb(groupColor(p.Group))).WithBold();
}

// Names joined by ", " in at most room columns; those that do not fit are counted ("+N").
std::string fitNames(const std::vector<std::string>& names, int room) {
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string piece = (k ? ", " : "") + names[k];
    std::size_t rest = names.size() - k - 1;
    std::string more = rest ? " +" + std::to_string(rest) : "";
    if (text::Width(out + piece + more) <= room) {
      out += piece;
      continue;
    }
    if (k == 0) {
      // Even the first name is too long: as much of it as there is room for.
      int fits = room - text::Width(more);
      if (fits >= 2) return clip(names[0], static_cast<std::size_t>(fits)) + more;
      return "+" + std::to_string(names.size());
    }
    return out + " +" + std::to_string(names.size() - k);
  }
  return out;
}

// How much a cell matters when one half of a character stands for several: the most important
// one shows. Above them all come players.
enum rank : std::uint8_t { unseen, rock, soil, open, crystal };

rank rankOf(proto::Cell c) {
  switch (c) {
    case proto::Soil:
      return soil;
    case proto::Open:
      return open;
    case proto::Crystal:
      return crystal;
    default:
      return rock;
  }
}

// The colour that stands for a cell in half a character: the one its two columns in the game
// mostly show, but unseen ground in its darker colour, so that what players have seen stands out
// from it even where a terminal has few colours.
constexpr term::Color rankColors[] = {styleUnseen.Bg, styleRock.Fg, styleSoil.Bg, styleOpen.Bg,
                                      styleCrystal.Fg};

// The players best first, with equal scores in ID order.
std::vector<proto::PlayerInfo> byScore(std::span<const proto::PlayerInfo> players) {
  std::vector<proto::PlayerInfo> out(players.begin(), players.end());
  std::stable_sort(
      out.begin(), out.end(),
      [](const proto::PlayerInfo& a, const proto::PlayerInfo& b) { return a.Score > b.Score; });
  return out;
}

// The text padded with blanks to n code points.
std::string padded(std::string s, std::size_t n) {
  std::size_t have = text::Count(s);
  if (have < n) s.append(n - have, ' ');
  return s;
}

// The starts of n nearly equal parts of size things, and size at the end.
std::vector<std::int64_t> parts(std::int64_t size, std::int64_t n) {
  std::vector<std::int64_t> at(static_cast<std::size_t>(n) + 1);
  for (std::int64_t i = 0; i <= n; ++i) at[i] = i * size / n;
  return at;
}

}  // namespace

void overview::draw() {
  screen.SetDefault(styleNormal);
  screen.Clear();
  auto [w, h] = screen.Size();
  scene s = current();
  int panel = w >= 90 ? panelWidth : 0;
  int aw = w - panel, ah = h - 4;
  drawTop(s, w);
  if (s.phase == proto::phase::Lobby) {
    drawLobby(s, aw, ah);
  } else if (s.map) {
    drawMap(s, aw, ah);
  } else {
    center(screen, 0, aw, 2 + ah / 2, "Kolo začíná…", styleHint);
  }
  if (panel) drawPanel(s, aw, w, h - 3);
  if (s.phase == proto::phase::End && !s.replay) drawEnd(s, aw, ah);

  // The two rows at the bottom are theirs alone, whatever a screen too low let run into them.
  for (int y = h - 2; y < h; ++y) {
    for (int x = 0; x < w; ++x) screen.Put(x, y, U' ', styleNormal);
  }
  std::string line;
  if (replay) {
    line = replay->ticks < rec.Ticks.size()
               ? "Přehrávám kolo desetkrát rychleji. Kterákoli klávesa přehrávání ukončí."
               : "Konec záznamu. Kterákoli klávesa vrátí živý přehled.";
  } else {
    auto [last, count] = lastLog ? lastLog() : std::pair<std::string, std::uint64_t>{};
    line = !hint.empty() && count == hintAt ? hint : logRow(last, pictures);
  }
  if (!line.empty())
    put(screen, 1, h - 2, clip(line, static_cast<std::size_t>(std::max(1, w - 2))), styleHint);
  put(screen, w > 80 ? 1 : 0, h - 1, helpKeys, styleHint);
  if (askNew) drawQuestion(screen, questionNew);
  if (ask) drawQuestion(screen, questionQuit);
  screen.Show();
}

void overview::drawTop(const scene& s, int w) {
  for (int x = 0; x < w; ++x) screen.Put(x, 0, U' ', styleTitle);
  std::string phase = s.replay                         ? "přehrávání " + text::MinSec(s.seconds)
                      : s.phase == proto::phase::Lobby ? "čekárna"
                      : s.phase == proto::phase::Game  ? "kolo běží " + text::MinSec(s.seconds)
                                                       : "konec kola";
  int online = static_cast<int>(std::count_if(look.Players.begin(), look.Players.end(),
                                              [](const proto::PlayerInfo& p) { return p.Online; }));
  const std::string head = " TMAVINA – přehled  ";
  const std::string tail = "  ·  " + phase + "  ·  online: " + std::to_string(online);
  int roomFor = std::max(1, w - text::Width(head) - text::Width(tail));
  put(screen, 0, 0, head + clip(room, static_cast<std::size_t>(roomFor)) + tail, styleTitle);

  std::string mode = whole ? "mapa: celá" : "mapa: odkrytá";
  int modeAt = w - text::Width(mode) - 1;
  std::string where = "jen tento počítač";
  if (!addrs.empty()) {
    where.clear();
    for (std::size_t i = 0; i < addrs.size(); ++i) where += (i ? " · " : "") + addrs[i];
  }
  put(screen, 1, 1,
      clip("Adresa pro hráče: " + where, static_cast<std::size_t>(std::max(1, modeAt - 3))),
      styleHint);
  put(screen, modeAt, 1, mode, styleHint);
}

namespace {

// Digits for reading from the back of a room: 3 × 5 dots, as rows of three bits, left bit first.
struct bigGlyph {
  char ch;
  int width;
  std::uint8_t rows[5];
};
constexpr bigGlyph bigGlyphs[] = {
    {'0', 3, {7, 5, 5, 5, 7}}, {'1', 3, {2, 6, 2, 2, 7}}, {'2', 3, {7, 1, 7, 4, 7}},
    {'3', 3, {7, 1, 7, 1, 7}}, {'4', 3, {5, 5, 7, 1, 1}}, {'5', 3, {7, 4, 7, 1, 7}},
    {'6', 3, {7, 4, 7, 5, 7}}, {'7', 3, {7, 1, 1, 1, 1}}, {'8', 3, {7, 5, 7, 5, 7}},
    {'9', 3, {7, 5, 7, 1, 7}}, {'.', 1, {0, 0, 0, 0, 1}}, {':', 1, {0, 1, 0, 1, 0}},
};

// s in big dots, three rows of half blocks; none when a character has no big form.
std::optional<std::array<std::string, 3>> bigText(std::string_view s) {
  std::array<std::string, 3> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bigGlyph* g = nullptr;
    for (const bigGlyph& b : bigGlyphs) {
      if (b.ch == s[i]) g = &b;
    }
    if (!g) return std::nullopt;
    for (int r = 0; r < 3; ++r) {
      for (int c = g->width - 1; c >= 0; --c) {
        bool up = (g->rows[2 * r] >> c) & 1;
        bool down = 2 * r + 1 < 5 && ((g->rows[2 * r + 1] >> c) & 1);
        out[r] += up && down ? "█" : up ? "▀" : down ? "▄" : " ";
      }
      if (i + 1 < s.size()) out[r] += " ";
    }
  }
  return out;
}

}  // namespace

int overview::drawAddress(int aw, int top) {
  const term::Style st = styleTitle;
  center(screen, 0, aw, top, "Adresa pro hráče:", st);
  int y = top + 2;
  if (addrs.empty()) {
    center(screen, 0, aw, y, "jen tento počítač", st);
    return y + 1;
  }
  // Big while they leave the players most of the area.
  bool big = static_cast<int>(4 * addrs.size()) <= std::max(4, (screen.Size().second - 4) / 3);
  for (const std::string& a : addrs) {
    auto rows = big ? bigText(a) : std::nullopt;
    if (rows && text::Width((*rows)[0]) <= aw - 2) {
      for (int r = 0; r < 3; ++r) center(screen, 0, aw, y + r, (*rows)[r], st);
      y += 4;
    } else {
      center(screen, 0, aw, y, a, st);
      y += 2;
    }
  }
  return y - 1;
}

void overview::drawLobby(const scene& s, int aw, int ah) {
  const int top = 2, bottom = top + ah;
  if (s.players.empty()) {
    // Nobody to list: the address alone, in the middle.
    int y = drawAddress(aw, top + std::max(0, ah / 2 - 5));
    center(screen, 0, aw, y + 1, "Zatím nikdo.", styleHint);
  } else {
    int y = drawAddress(aw, top + 1);
    center(screen, 0, aw, y + 1, "V místnosti jsou:", styleNormal.WithBold());
    drawPlayerGrid(screen, pictures, s.players, std::nullopt, 0, aw, y + 3, bottom - 2);
  }
  center(screen, 0, aw, bottom - 1, "Až budou všichni tady, zmáčkni Enter.", styleTitle);
}

void overview::drawMap(const scene& s, int aw, int ah) {
  const track& t = *s.map;
  const std::int64_t W = t.map.W, H = t.map.H;
  if (aw < 1 || ah < 1) return;
  auto shown = [&](std::int64_t i) { return whole || t.map.Seen[i] != 0; };
  auto onMap = [&](const proto::Position& p) { return p.X >= 0 && p.Y >= 0 && p.X < W && p.Y < H; };

  // One cell in two columns, as the players see it.
  if (2 * W <= aw && H <= ah) {
    int ox = static_cast<int>((aw - 2 * W) / 2), oy = 2 + static_cast<int>((ah - H) / 2);
    for (std::int64_t y = 0; y < H; ++y) {
      for (std::int64_t x = 0; x < W; ++x) {
        std::int64_t i = x + y * W;
        tile g = shown(i) ? cellTile(t.map.Cells[i]) : unseenTile;
        if (shown(i) && t.map.Cells[i] == proto::Crystal) {
          g.st = {crystalDim, styleCrystal.Bg, false};
        }
        put(screen, ox + static_cast<int>(2 * x), oy + static_cast<int>(y), g.text, g.st);
      }
    }
    // Online players over offline ones where they share a cell.
    for (bool online : {false, true}) {
      for (const proto::Position& p : s.pos) {
        if (!onMap(p) || p.Online != online) continue;
        put(screen, ox + static_cast<int>(2 * p.X), oy + static_cast<int>(p.Y),
            std::string(1, s.letter(p.Group)) + " ", letterStyle(p));
      }
    }
    return;
  }

  // Half a character per cell, or per block of cells when even that is too big. A block's
  // half stands for the cells it covers; the map keeps its proportions.
  std::int64_t cols = W, halves = H;
  if (W > aw || H > 2 * ah) {
    if (W * 2 * ah >= H * aw) {
      cols = aw;
      halves = std::max<std::int64_t>(1, (H * aw + W - 1) / W);
    } else {
      halves = 2 * ah;
      cols = std::max<std::int64_t>(1, (W * 2 * ah + H - 1) / H);
    }
    cols = std::min<std::int64_t>(cols, aw);
    halves = std::min<std::int64_t>(halves, 2 * ah);
  }
  std::vector<std::int64_t> xs = parts(W, cols), ys = parts(H, halves);
  std::vector<std::uint8_t> ranks(static_cast<std::size_t>(cols * halves), unseen);
  for (std::int64_t j = 0; j < halves; ++j) {
    std::uint8_t* row = &ranks[j * cols];
    for (std::int64_t y = ys[j]; y < ys[j + 1]; ++y) {
      for (std::int64_t i = 0; i < cols; ++i) {
        std::uint8_t best = row[i];
        for (std::int64_t x = xs[i]; x < xs[i + 1] && best < crystal; ++x) {
          std::int64_t k = x + y * W;
          if (shown(k)) best = std::max<std::uint8_t>(best, rankOf(t.map.Cells[k]));
        }
        row[i] = best;
      }
    }
  }
  // The half each map column and row falls into.
  std::vector<std::int32_t> colOf(static_cast<std::size_t>(W)), halfOf(static_cast<std::size_t>(H));
  for (std::int64_t i = 0; i < cols; ++i) {
    for (std::int64_t x = xs[i]; x < xs[i + 1]; ++x) colOf[x] = static_cast<std::int32_t>(i);
  }
  for (std::int64_t j = 0; j < halves; ++j) {
    for (std::int64_t y = ys[j]; y < ys[j + 1]; ++y) halfOf[y] = static_cast<std::int32_t>(j);
  }
  // Players above everything: a whole character in their group's colour.
  std::int64_t rows = (halves + 1) / 2;
  std::vector<const proto::Position*> who(static_cast<std::size_t>(cols * rows), nullptr);
  for (const proto::Position& p : s.pos) {
    if (!onMap(p)) continue;
    const proto::Position*& at = who[colOf[p.X] + halfOf[p.Y] / 2 * cols];
    if (!at || (!at->Online && p.Online)) at = &p;
  }
  int ox = static_cast<int>((aw - cols) / 2), oy = 2 + static_cast<int>((ah - rows) / 2);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t i = 0; i < cols; ++i) {
      int x = ox + static_cast<int>(i), y = oy + static_cast<int>(r);
      if (const proto::Position* p = who[i + r * cols]) {
        screen.Put(x, y, static_cast<char32_t>(s.letter(p->Group)), letterStyle(*p));
        continue;
      }
      std::uint8_t upper = ranks[i + 2 * r * cols];
      std::uint8_t lower =
          2 * r + 1 < halves ? ranks[i + (2 * r + 1) * cols] : static_cast<std::uint8_t>(unseen);
      term::Color up = rankColors[upper];
      term::Color down = 2 * r + 1 < halves ? rankColors[lower] : styleNormal.Bg;
      if (upper == crystal || lower == crystal) {
        // A whole character for a crystal, on what the other half shows.
        term::Color under = upper != crystal ? up : lower != crystal ? down : styleOpen.Bg;
        screen.Put(x, y, U'◆', term::Style{crystalDim, under, false});
        continue;
      }
      screen.Put(x, y, U'▀', term::Style{up, down, false});
    }
  }
}

void overview::drawPanel(const scene& s, int x0, int x1, int y1) {
  for (int y = 2; y <= y1; ++y) screen.Put(x0, y, U'│', styleHint);
  const int x = x0 + 2, width = x1 - x - 1;
  const bool lobby = s.phase == proto::phase::Lobby;
  auto nameOf = [&](std::int64_t id) {
    const proto::PlayerInfo* p = s.player(id);
    return p ? p->Name : std::string("?");
  };

  // Groups of the players online, largest first; of equal ones the older number first.
  std::map<std::int64_t, std::vector<const proto::Position*>> members;
  for (const proto::Position& p : s.pos) {
    if (p.Online) members[p.Group].push_back(&p);
  }
  std::vector<std::pair<std::int64_t, std::vector<const proto::Position*>>> groups(members.begin(),
                                                                                   members.end());
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });

  // Rows: the four titles, a blank before each but the first, one row of who is offline, five
  // crystals; groups and meetings share what is left.
  int avail = std::max(2, y1 - 1 - 14);
  int wantMeets = std::max<int>(1, static_cast<int>(std::min<std::size_t>(s.meets.size(), 1000)));
  int groupRows = std::max(1, std::min(static_cast<int>(std::max<std::size_t>(groups.size(), 1)),
                                       std::max(avail / 2, avail - wantMeets)));
  int meetRows = std::max(1, avail - groupRows);

  int y = 2;
  int after = put(screen, x, y, "SKUPINY", styleTitle);
  if (!groups.empty()) put(screen, after, y, "  " + std::to_string(groups.size()), styleHint);
  ++y;
  if (groups.empty()) {
    put(screen, x, y, lobby ? "Vzniknou, až začne kolo." : "Nikdo není online.", styleHint);
  }
  for (std::size_t g = 0; g < groups.size() && g < static_cast<std::size_t>(groupRows); ++g) {
    int gy = y + static_cast<int>(g);
    if (g + 1 == static_cast<std::size_t>(groupRows) && groups.size() > g + 1) {
      put(screen, x, gy, "… další skupiny: " + std::to_string(groups.size() - g), styleHint);
      break;
    }
    const auto& [id, list] = groups[g];
    int cx = put(screen, x, gy, std::string(1, s.letter(id)),
                 styleNormal.Foreground(term::Rgb(groupColor(id))).WithBold());
    cx = put(screen, cx, gy, " " + std::to_string(list.size()) + " ", styleNormal.WithBold());
    std::vector<std::string> names;
    for (const proto::Position* p : list) names.push_back(nameOf(p->ID));
    put(screen, cx, gy, fitNames(names, x + width - cx), styleNormal);
  }
  y += groupRows + 1;

  after = put(screen, x, y, "ODPOJENÍ", styleTitle);
  if (!s.offline.empty()) put(screen, after, y, "  " + std::to_string(s.offline.size()), styleHint);
  ++y;
  if (s.offline.empty()) {
    put(screen, x, y, "Nikdo.", styleHint);
  } else {
    std::vector<std::string> names;
    for (std::int64_t id : s.offline) names.push_back(nameOf(id));
    put(screen, x, y, fitNames(names, width), styleNormal);
  }
  y += 2;

  after = put(screen, x, y, "SETKÁNÍ", styleTitle);
  if (!s.meets.empty()) put(screen, after, y, "  " + std::to_string(s.meets.size()), styleHint);
  ++y;
  if (s.meets.empty()) put(screen, x, y, "Zatím nikdo.", styleHint);
  int shown = 0;
  for (auto it = s.meets.rbegin(); it != s.meets.rend() && shown < meetRows; ++it, ++shown) {
    std::string when = text::MinSec(it->At) + "  ";
    std::string a = nameOf(it->A), b = nameOf(it->B);
    int room = width - text::Width(when) - 3;
    if (text::Width(a) + text::Width(b) > room) {
      std::size_t half = static_cast<std::size_t>(std::max(1, room / 2));
      a = clip(a, half);
      b = clip(b, half);
    }
    put(screen, x, y + shown, when + a + " + " + b, styleNormal);
  }
  y += meetRows + 1;

  put(screen, x, y++, "KRYSTALY", styleTitle);
  if (lobby || s.players.empty()) {
    put(screen, x, y, "Zatím žádné.", styleHint);
    return;
  }
  std::vector<proto::PlayerInfo> best = byScore(s.players);
  for (std::size_t i = 0; i < best.size() && i < 5 && y <= y1; ++i, ++y) {
    std::string score = "◆ " + std::to_string(best[i].Score);
    int nameRoom = std::max(1, width - 3 - text::Width(score) - 1);
    put(screen, x, y,
        std::string(animalLabel(pictures, best[i].Animal)) + " " +
            clip(best[i].Name, static_cast<std::size_t>(nameRoom)),
        styleNormal);
    put(screen, x + width - text::Width(score), y, score, styleCrystal.Background(styleNormal.Bg));
  }
}

void overview::drawEnd(const scene& s, int aw, int ah) {
  int bw = std::min(aw - 4, 50);
  std::vector<proto::PlayerInfo> best = byScore(s.players);
  int n = static_cast<int>(
      std::min<std::size_t>(best.size(), static_cast<std::size_t>(std::max(ah, 0))));
  int bh = std::min(n + 6, ah);
  if (bw < 1 || bh < 3) return;
  int x0 = (aw - bw) / 2, y0 = 2 + (ah - bh) / 2;
  for (int y = y0; y < y0 + bh; ++y) {
    for (int x = x0; x < x0 + bw; ++x) screen.Put(x, y, U' ', styleHighlight);
  }
  center(screen, x0, bw, y0 + 1, "Všichni se našli za " + text::MinSec(s.seconds) + "!",
         styleHighlight.Foreground(term::Rgb(0xffe678)));
  center(screen, x0, bw, y0 + 3, "Krystaly:", styleHighlight);
  int rows = bh - 6;
  for (int i = 0; i < rows && i < static_cast<int>(best.size()); ++i) {
    std::string line;
    if (i + 1 == rows && static_cast<int>(best.size()) > rows) {
      line = "… a další " + std::to_string(best.size() - static_cast<std::size_t>(i));
    } else {
      line = std::string(animalLabel(pictures, best[i].Animal)) + " " +
             padded(clip(best[i].Name, 16), 16) + " ◆ " + std::to_string(best[i].Score);
    }
    center(screen, x0, bw, y0 + 4 + i, line, styleHighlight);
  }
  center(screen, x0, bw, y0 + bh - 1, "Enter = další kolo · P = přehrát kolo",
         styleHighlight.Foreground(term::Rgb(0xf0be50)));
}

}  // namespace tmavina::ui
