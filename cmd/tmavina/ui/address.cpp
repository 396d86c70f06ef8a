// The address typed by hand.
#include "cmd/tmavina/ui/address.h"

#include "cmd/tmavina/ui/rooms.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

constexpr std::size_t addrMax = 40;

}  // namespace

// Returns true even for keys it ignores, which App::key takes as a reason to redraw.
bool addressMode::key(const term::Event& ev) {
  switch (ev.Code) {
    case term::Key::Rune:
      // The limit counts code points, not bytes; a character that does not fit the filter is
      // dropped silently.
      if (typed.size() < addrMax && (text::IsDigit(ev.Ch) || ev.Ch == U'.' || ev.Ch == U':' ||
                                     text::IsLetter(ev.Ch) || ev.Ch == U'-')) {
        typed.push_back(ev.Ch);
      }
      break;
    case term::Key::Backspace:
      backspace(typed);
      break;
    case term::Key::Enter:
      // The join draws the wait itself and returns with the outcome known; after a failure the
      // notice appears below the field.
      if (!typed.empty()) app.join(text::Encode(typed), "");
      break;
    case term::Key::Esc:
      app.show<roomsMode>();
      break;
    default:
      break;
  }
  return true;
}

std::optional<std::int64_t> addressMode::draw(int, int h) {
  // On 24 rows the logo starts at row 6 and the notice falls on row 17.
  int top = std::max(1, h / 2 - 6);
  app.drawLogo(top);
  app.center(top + 5, "Napiš adresu počítače, kde běží místnost:", styleNormal.WithBold());
  app.center(top + 7, field(typed, 20), styleHighlight);
  app.center(top + 9, "Třeba 192.168.1.10 – průvodce ji napsal na tabuli.", styleHint);
  app.drawNotice(top + 11);
  app.center(h - 2, "Enter = připojit · Esc = zpět", styleHint);
  return std::nullopt;
}

}  // namespace tmavina::ui
