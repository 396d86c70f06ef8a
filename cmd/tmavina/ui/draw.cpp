// The drawing primitives every screen writes through.
#include "cmd/tmavina/ui/ui.h"
#include "text/text.h"

namespace tmavina::ui {

std::string trim(std::string_view s, std::size_t n) {
  if (text::Count(s) <= n) return std::string(s);
  return text::Cut(s, n - 1) + "…";
}

std::int64_t clampView(std::int64_t desired, std::int64_t size, std::int64_t view) {
  if (size <= view) return (size - view) / 2;
  if (desired > size - view) desired = size - view;
  if (desired < 0) desired = 0;
  return desired;
}

std::string field(const std::vector<char32_t>& typed, std::size_t width) {
  std::string s = " " + text::Encode(typed) + "▏";
  if (typed.size() + 1 < width) s.append(width - typed.size() - 1, ' ');
  return s;
}

int ui::put(int x, int y, std::string_view s, term::Style st) {
  // Decoded in place: a frame puts thousands of short texts.
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = text::Replacement;
    std::size_t n = text::Sequence(s, i, cp);
    if (n == 0) cp = text::Replacement;
    i += n == 0 ? 1 : n;
    screen.Put(x, y, cp, st);
    x += cp >= 0x20 && cp < 0x7f ? 1 : std::max(1, text::Width(cp));
  }
  return x;
}

void ui::center(int y, std::string_view s, term::Style st) {
  int w = screen.Size().first;
  put((w - text::Width(s)) / 2, y, s, st);
}

std::string_view ui::animalLabel(const proto::Animal& a) const {
  return pictures ? a.Picture : a.Letters;
}

std::string_view ui::animalLabel(std::string_view key) const {
  return animalLabel(proto::AnimalByKey(key));
}

}  // namespace tmavina::ui
