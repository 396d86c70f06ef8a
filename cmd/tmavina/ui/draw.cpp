// The drawing primitives every screen writes through.
#include <algorithm>
#include <cstdio>

#include "cmd/tmavina/ui/ui.h"
#include "text/text.h"

namespace tmavina::ui {

// The ellipsis counts towards n: six letters clipped to 4 keep three and get "…". n must be at
// least 1, because n - 1 is unsigned.
std::string clip(std::string_view s, std::size_t n) {
  if (text::Count(s) <= n) return std::string(s);
  return text::Cut(s, n - 1) + "…";
}

// A map smaller than the view is centred by a negative start: size 30 in a view of 40 gives -5,
// and drawGame paints the cells before 0 as outside. Otherwise the view stops at the edges: size
// 100, view 40 and desired 70 give 60.
std::int64_t clampView(std::int64_t desired, std::int64_t size, std::int64_t view) {
  if (size <= view) return (size - view) / 2;
  if (desired > size - view) desired = size - view;
  if (desired < 0) desired = 0;
  return desired;
}

// With one-column characters the result stays width + 1 columns wide until width - 1 of them are
// typed, so a centred field does not shift under the typist; after that it grows.
std::string field(const std::vector<char32_t>& typed, std::size_t width) {
  std::string s = " " + text::Encode(typed) + "▏";
  if (typed.size() + 1 < width) s.append(width - typed.size() - 1, ' ');
  return s;
}

void backspace(std::vector<char32_t>& typed) {
  if (!typed.empty()) typed.pop_back();
}

int put(term::Screen& screen, int x, int y, std::string_view s, term::Style st) {
  // Decoded in place: a frame puts thousands of short texts.
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = text::Replacement;
    std::size_t n = text::Sequence(s, i, cp);
    // A byte that starts no valid sequence is shown as the replacement character and skipped
    // alone, so the loop always moves on.
    if (n == 0) cp = text::Replacement;
    i += n == 0 ? 1 : n;
    screen.Put(x, y, cp, st);
    // Every code point takes at least one column here, even one of width zero; decode in game.cpp
    // must count the same way.
    x += cp >= 0x20 && cp < 0x7f ? 1 : std::max(1, text::Width(cp));
  }
  return x;
}

void center(term::Screen& screen, int left, int width, int y, std::string_view s, term::Style st) {
  put(screen, left + (width - text::Width(s)) / 2, y, s, st);
}

std::string_view animalLabel(bool pictures, std::string_view key) {
  const proto::Animal& a = proto::AnimalByKey(key);
  return pictures ? a.Picture : a.Letters;
}

tile cellTile(proto::Cell c) {
  switch (c) {
    case proto::Soil:
      return {"░░", styleSoil};
    case proto::Open:
      return {"  ", styleOpen};
    case proto::Rock:
      return {"▓▓", styleRock};
    case proto::Crystal:
      return {"◆ ", styleCrystal};
    default:
      return {"  ", styleNormal};
  }
}

std::uint32_t groupColor(std::int64_t group) {
  std::int64_t g = group % 8;
  // The remainder keeps the sign in C++: group -1 gives -1, which becomes 7 and stays inside the
  // table. Groups 8 apart share a colour.
  if (g < 0) g += 8;
  return groupColors[g];
}

term::Style playerStyle(std::int64_t group, bool pictures) {
  term::Style st = styleOpen.Background(term::Rgb(groupColor(group)));
  if (!pictures) st = st.Foreground(term::Palette(0)).WithBold();
  return st;
}

void drawPlayerGrid(term::Screen& screen, bool pictures, std::span<const proto::PlayerInfo> players,
                    std::optional<std::int64_t> own, int left, int width, int top, int bottom) {
  // Between one and three columns of 24: a width of 80 gives 3, and x0 leaves 4 cells on the left.
  int n = std::clamp((width - 4) / 24, 1, 3);
  int x0 = left + (width - 24 * n) / 2;
  std::size_t places = bottom <= top ? 0 : static_cast<std::size_t>(bottom - top) * n;
  for (std::size_t k = 0; k < players.size() && k < places; ++k) {
    int x = x0 + 24 * static_cast<int>(k % n), y = top + static_cast<int>(k / n);
    // The last place is given to the sum, which counts the player it displaces: 10 players in 6
    // places show five and then "… a další 5". drawLobby relies on this when it moves the own
    // entry to the place before.
    if (k + 1 == places && players.size() > places) {
      put(screen, x, y, "… a další " + std::to_string(players.size() - k), styleHint);
      break;
    }
    const proto::PlayerInfo& p = players[k];
    term::Style st = p.Online ? styleNormal : styleHint;
    if (own && p.ID == *own) st = st.Foreground(term::Rgb(0xf0be50)).WithBold();
    put(screen, x, y, std::string(animalLabel(pictures, p.Animal)) + " " + clip(p.Name, 18), st);
  }
}

void drawQuestion(term::Screen& screen, std::string_view q) {
  auto [w, h] = screen.Size();
  // The alert style in reverse video: bold black on the alert's red.
  term::Style st{term::Palette(0), styleAlert.Fg, true};
  // The fill and the centred text round the same way, so the three rows line up as one box.
  int tw = text::Width(q);
  for (int x = (w - tw) / 2; x < (w + tw) / 2; ++x) {
    screen.Put(x, h / 2 - 1, U' ', st);
    screen.Put(x, h / 2 + 1, U' ', st);
  }
  center(screen, 0, w, h / 2, q, st);
}

int App::put(int x, int y, std::string_view s, term::Style st) {
  return tmavina::ui::put(screen, x, y, s, st);
}

void App::center(int y, std::string_view s, term::Style st) {
  tmavina::ui::center(screen, 0, screen.Size().first, y, s, st);
}

void App::drawNotice(int y) {
  // The wait for a connection goes before an older notice; join sets it only while dialling.
  if (!connecting.empty()) {
    center(y, noticeConnecting(connecting), styleHint);
  } else if (!notice.empty()) {
    center(y, notice, styleAlert);
  }
}

std::string_view App::animalLabel(const proto::Animal& a) const {
  return pictures ? a.Picture : a.Letters;
}

std::string_view App::animalLabel(std::string_view key) const {
  return tmavina::ui::animalLabel(pictures, key);
}

}  // namespace tmavina::ui
