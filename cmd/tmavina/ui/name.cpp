// The title art and the name screen.
#include "cmd/tmavina/ui/ui.h"
#include "text/text.h"

namespace tmavina::ui {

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

void App::drawName(int w, int h) {
  int top = std::max(1, h / 2 - 8);
  drawLogo(top);
  center(top + 5, "Jak se jmenuješ?", styleNormal.WithBold());
  center(top + 7, field(name, 17), styleHighlight);
  center(top + 10, "Vyber si zvíře šipkami ← →", styleNormal.WithBold());
  int n = static_cast<int>(proto::Animals.size());
  int x0 = (w - 5 * n) / 2;
  for (int i = 0; i < n; ++i) {
    std::string entry = " " + std::string(animalLabel(proto::Animals[i])) + " ";
    put(x0 + 5 * i, top + 12, entry, i == animal ? styleHighlight : styleNormal);
  }
  center(top + 14, proto::Animals[animal].Name, styleTitle);
  center(top + 17, "Enter = dál", styleHint);
}

}  // namespace tmavina::ui
