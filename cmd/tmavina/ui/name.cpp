// The title art and the name screen.
#include "cmd/tmavina/ui/name.h"

#include "cmd/tmavina/ui/rooms.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

// Counts code points, not bytes, as the name is kept as char32_t: a letter with a háček is one of
// the 16.
constexpr std::size_t nameMax = 16;
constexpr int animalCount = static_cast<int>(proto::Animals.size());

}  // namespace

// TMAVINA in half blocks: T, M, A, V, I, N, A of 3, 5, 3, 3, 1, 3, 3 columns, one apart.
const char* const logoArt[2] = {
    "▀█▀ █▄ ▄█ ▄▀▄ █ █ █ █▀▄ ▄▀▄",
    " █  █ ▀ █ █▀█ ▀▄▀ █ █ █ █▀█",
};

void App::drawLogo(int y) {
  center(y, logoArt[0], styleTitle);
  center(y + 1, logoArt[1], styleTitle);
  center(y + 2, "kopej, hledej, najdi kamarády", styleHint);
}

// Edits the name and animal in App directly, so they outlast this screen. Returns true for every
// key, also for those it ignores.
bool nameMode::key(const term::Event& ev) {
  std::vector<char32_t>& name = app.name;
  switch (ev.Code) {
    case term::Key::Rune:
      if (name.size() < nameMax &&
          (text::IsLetter(ev.Ch) || text::IsDigit(ev.Ch) || ev.Ch == U' ' || ev.Ch == U'-')) {
        name.push_back(ev.Ch);
      }
      break;
    case term::Key::Backspace:
      backspace(name);
      break;
    case term::Key::Right:
      app.animal = (app.animal + 1) % animalCount;
      break;
    case term::Key::Left:
      // Adding animalCount first keeps the left side of % from going negative: from 0 the step
      // gives animalCount - 1, while -1 % animalCount would stay -1 and index outside Animals in
      // draw.
      app.animal = (app.animal + animalCount - 1) % animalCount;
      break;
    case term::Key::Enter:
      // Blanks are accepted as characters, so a name of blanks alone has to be refused here. The
      // trimmed text serves only this test; app.name keeps its blanks.
      if (text::Trim(text::Encode(name)).empty()) break;
      app.notice.clear();
      // Made once and then kept, so a second Enter on this screen goes on with the same finder.
      if (!app.finder) app.finder = app.env.newFinder ? app.env.newFinder() : client::NewFinder();
      app.show<roomsMode>();
      break;
    default:
      break;
  }
  return true;
}

std::optional<std::int64_t> nameMode::draw(int w, int h) {
  // The last line is at top + 17; on a low screen the block starts at row 1 and runs off the
  // bottom instead of the top.
  int top = std::max(1, h / 2 - 8);
  app.drawLogo(top);
  app.center(top + 5, "Jak se jmenuješ?", styleNormal.WithBold());
  app.center(top + 7, field(app.name, 17), styleHighlight);
  app.center(top + 10, "Vyber si zvíře šipkami ← →", styleNormal.WithBold());
  int n = static_cast<int>(proto::Animals.size());
  int x0 = (w - 5 * n) / 2;
  for (int i = 0; i < n; ++i) {
    std::string entry = " " + std::string(app.animalLabel(proto::Animals[i])) + " ";
    app.put(x0 + 5 * i, top + 12, entry, i == app.animal ? styleHighlight : styleNormal);
  }
  app.center(top + 14, proto::Animals[app.animal].Name, styleTitle);
  app.center(top + 17, "Enter = dál", styleHint);
  return std::nullopt;
}

}  // namespace tmavina::ui
