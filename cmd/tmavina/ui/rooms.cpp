// The rooms found on the network.
#include "cmd/tmavina/ui/rooms.h"

#include <algorithm>

#include "cmd/tmavina/ui/address.h"
#include "cmd/tmavina/ui/name.h"
#include "net/net.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

constexpr int entryWidth = 46;
// "Hledám místnosti v síti…" grows a dot at this period.
constexpr std::int64_t dotsMillis = 1000;

// "%-22s %s · %d hráčů · %s", with the name padded by code points.
std::string roomLine(const proto::RoomInfo& r) {
  std::string name = clip(r.Name, 22);
  std::size_t n = text::Count(name);
  if (n < 22) name.append(22 - n, ' ');
  return name + " " + net::HostOf(r.Addr) + " · " + std::to_string(r.Players) + " hráčů · " +
         (r.Phase == proto::phase::Lobby ? "čeká na start" : "hraje se");
}

}  // namespace

entry entryAt(std::span<const proto::RoomInfo> list, int i) {
  const int n = static_cast<int>(list.size());
  if (i < n) return {entry::kind::room, list[static_cast<std::size_t>(i)].Addr};
  return {i == n ? entry::kind::founding : entry::kind::address, ""};
}

std::vector<proto::RoomInfo> roomsMode::fetch() const {
  return app.finder ? app.finder->Rooms() : std::vector<proto::RoomInfo>{};
}

void roomsMode::enter() {
  chosen.reset();
  follow(fetch());
}

bool roomsMode::changed() {
  return fetch() != listed;
}

// The list is fetched anew for every frame and every key, and rooms come and go in it: the
// selection follows what was chosen, not an index. A pupil who presses Enter without choosing
// joins the first room, and nobody founds a room by a key meant for something else.
void roomsMode::follow(std::span<const proto::RoomInfo> list) {
  const int n = static_cast<int>(list.size());
  const auto indexOf = [&](const entry& e) {
    if (e.k == entry::kind::founding) return n;
    if (e.k == entry::kind::address) return n + 1;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const proto::RoomInfo& r) { return r.Addr == e.addr; });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  };
  const int none = n > 0 ? 0 : n + 1;
  if (!chosen) {
    sel = none;
  } else if (int i = indexOf(*chosen); i >= 0) {
    sel = i;
  } else if (int j = indexOf(shown); j >= 0 && shown.k != entry::kind::founding) {
    sel = j;  // what took the gone room's place stays selected while it is listed
  } else {
    sel = n > 0 ? std::min(shownAt, n - 1) : none;
  }
  shown = entryAt(list, sel);
  shownAt = sel;
}

bool roomsMode::key(const term::Event& ev) {
  auto list = fetch();
  follow(list);
  int n = static_cast<int>(list.size());
  const auto choose = [&](int i) {
    sel = i;
    chosen = shown = entryAt(list, i);
    shownAt = i;
  };
  switch (ev.Code) {
    case term::Key::Up:
      choose((sel + n + 1) % (n + 2));
      break;
    case term::Key::Down:
      choose((sel + 1) % (n + 2));
      break;
    case term::Key::Enter:
      if (sel < n) {
        app.join(list[sel].Addr, "");
      } else if (sel == n) {
        app.host();
      } else {
        app.notice.clear();
        app.show<addressMode>();
      }
      break;
    case term::Key::Esc:
      app.show<nameMode>();
      break;
    default:
      break;
  }
  return true;
}

std::optional<std::int64_t> roomsMode::draw(int w, int h) {
  app.drawLogo(2);
  int r = 7;
  app.center(r,
             std::string(app.animalLabel(proto::Animals[app.animal])) + " " +
                 text::Encode(app.name) + " – vyber místnost",
             styleNormal.WithBold());
  r += 2;
  listed = fetch();
  follow(listed);
  const std::int64_t now = app.wallMillis();
  int n = static_cast<int>(listed.size());
  if (n == 0) {
    int dots = static_cast<int>((now / dotsMillis) % 4);
    app.center(r, "Hledám místnosti v síti" + std::string(dots, '.') + "   ", styleHint);
    r += 2;
  }
  int x = std::max(w / 2 - 24, 2);
  auto entry = [&](int i, const std::string& t) {
    bool chosen = i == sel;
    std::string s = (chosen ? "▶ " : "  ") + t;
    int tw = text::Width(t);
    if (tw < entryWidth) s.append(entryWidth - tw, ' ');
    app.put(x, r, s, chosen ? styleHighlight : styleNormal);
    ++r;
  };
  for (int i = 0; i < n; ++i) entry(i, roomLine(listed[i]));
  ++r;
  entry(n, "＋ Založit novou místnost");
  entry(n + 1, "⌨ Napsat adresu ručně");
  app.drawNotice(r + 2);
  app.center(h - 2, "↑ ↓ = vybrat · Enter = připojit · Esc = zpět", styleHint);
  // The dots grow while nothing is heard.
  if (n == 0) return (now / dotsMillis + 1) * dotsMillis;
  return std::nullopt;
}

}  // namespace tmavina::ui
