// The rooms found on the network, and the address typed by hand.
#include <algorithm>
#include <cstdio>

#include "cmd/tmavina/ui/ui.h"
#include "net/net.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

constexpr int entryWidth = 46;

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

// The list is fetched anew for every frame and every key, and rooms come and go in it: the
// selection follows what was chosen, not an index. A pupil who presses Enter without choosing
// joins the first room, and nobody founds a room by a key meant for something else.
void App::follow(std::span<const proto::RoomInfo> list) {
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

void App::drawRooms(int w, int h) {
  drawLogo(2);
  int r = 7;
  center(r,
         std::string(animalLabel(proto::Animals[animal])) + " " + text::Encode(name) +
             " – vyber místnost",
         styleNormal.WithBold());
  r += 2;
  auto list = rooms();
  follow(list);
  int n = static_cast<int>(list.size());
  if (n == 0) {
    int dots = static_cast<int>((wallMillis() / 1000) % 4);
    center(r, "Hledám místnosti v síti" + std::string(dots, '.') + "   ", styleHint);
    r += 2;
  }
  int x = std::max(w / 2 - 24, 2);
  auto entry = [&](int i, const std::string& t) {
    bool chosen = i == sel;
    std::string s = (chosen ? "▶ " : "  ") + t;
    int tw = text::Width(t);
    if (tw < entryWidth) s.append(entryWidth - tw, ' ');
    put(x, r, s, chosen ? styleHighlight : styleNormal);
    ++r;
  };
  for (int i = 0; i < n; ++i) entry(i, roomLine(list[i]));
  ++r;
  entry(n, "＋ Založit novou místnost");
  entry(n + 1, "⌨ Napsat adresu ručně");
  drawNotice(r + 2);
  center(h - 2, "↑ ↓ = vybrat · Enter = připojit · Esc = zpět", styleHint);
}

void App::drawNotice(int y) {
  if (!connecting.empty()) {
    center(y, noticeConnecting(connecting), styleHint);
  } else if (!notice.empty()) {
    center(y, notice, styleAlert);
  }
}

void App::drawAddr(int, int h) {
  int top = std::max(1, h / 2 - 6);
  drawLogo(top);
  center(top + 5, "Napiš adresu počítače, kde běží místnost:", styleNormal.WithBold());
  center(top + 7, field(addr, 20), styleHighlight);
  center(top + 9, "Třeba 192.168.1.10 – průvodce ji napsal na tabuli.", styleHint);
  drawNotice(top + 11);
  center(h - 2, "Enter = připojit · Esc = zpět", styleHint);
}

}  // namespace tmavina::ui
