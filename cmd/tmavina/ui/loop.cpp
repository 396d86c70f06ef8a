// The loop, the keys of every screen, and founding, joining and leaving a room.
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "cmd/shared/shared.h"
#include "cmd/tmavina/ui/run.h"
#include "cmd/tmavina/ui/ui.h"
#include "net/net.h"
#include "sys/sys.h"
#include "term/terminal.h"
#include "text/text.h"

namespace tmavina::ui {

namespace {

// Sensed animals blink at this period; "Hledám místnosti v síti…" grows a dot at the other.
constexpr std::int64_t blinkMillis = 300;
constexpr std::int64_t dotsMillis = 1000;
// The finder's list is looked at this often (it probes once a second), and every screen this
// often at the least.
constexpr std::int64_t roomsLookMillis = 250;
constexpr std::int64_t lookMillis = 1000;
constexpr std::size_t nameMax = 16;
constexpr std::size_t addrMax = 40;
constexpr int animalCount = static_cast<int>(proto::Animals.size());
// The directions of the arrow keys, as the shared table orders them.
constexpr const proto::Dir& up = proto::Dirs[0];
constexpr const proto::Dir& down = proto::Dirs[1];
constexpr const proto::Dir& left = proto::Dirs[2];
constexpr const proto::Dir& right = proto::Dirs[3];
static_assert(up.DY == -1 && down.DY == 1 && left.DX == -1 && right.DX == 1);

void backspace(std::vector<char32_t>& field) {
  if (!field.empty()) field.pop_back();
}

// The one lower-case character of a typed key, for the letter commands.
std::string lowered(char32_t ch) {
  std::string s;
  text::Append(s, ch);
  return text::Lower(s);
}

}  // namespace

std::string noticeDial(const std::string& addr) {
  return "Na adresu " + addr + " se nejde připojit. Je správně? Běží tam server?";
}

std::string noticeConnecting(const std::string& addr) {
  return "Připojuji se k " + addr + "…";
}

App::App(term::Screen& s, bool pics, Env e) : screen(s), pictures(pics), env(std::move(e)) {
  constexpr char nameVar[] = "TMAVINA_JMENO";
  auto v = env.environment ? env.environment(nameVar) : sys::Environment(nameVar);
  if (v && !v->empty()) name = text::Decode(*v);
}

std::int64_t App::wallMillis() const {
  if (env.wallMillis) return env.wallMillis();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<proto::RoomInfo> App::rooms() {
  return finder ? finder->Rooms() : std::vector<proto::RoomInfo>{};
}

bool App::key(const term::Event& ev) {
  if (ev.K != term::Event::Kind::Key) return true;
  // Almost every key changes what the screen shows; a step shows through the client's view.
  const bool before = stale;
  stale = true;
  stepped = false;
  if (ev.Code == term::Key::CtrlC) return false;
  switch (mode) {
    case Mode::Name:
      keyName(ev);
      break;
    case Mode::Rooms:
      keyRooms(ev);
      break;
    case Mode::Addr:
      keyAddr(ev);
      break;
    case Mode::Play:
      keyPlay(ev);
      break;
  }
  if (stepped) stale = before;
  return true;
}

void App::move(const proto::Dir& d) {
  client->Move(d);
  stepped = true;
}

void App::keyName(const term::Event& ev) {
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
      animal = (animal + 1) % animalCount;
      break;
    case term::Key::Left:
      animal = (animal + animalCount - 1) % animalCount;
      break;
    case term::Key::Enter:
      if (text::Trim(text::Encode(name)).empty()) break;
      notice.clear();
      if (!finder) finder = env.newFinder ? env.newFinder() : client::NewFinder();
      openRooms();
      break;
    default:
      break;
  }
}

void App::openRooms() {
  mode = Mode::Rooms;
  chosen.reset();
  follow(rooms());
}

void App::keyRooms(const term::Event& ev) {
  auto list = rooms();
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
        join(list[sel].Addr, "");
      } else if (sel == n) {
        host();
      } else {
        mode = Mode::Addr;
        notice.clear();
      }
      break;
    case term::Key::Esc:
      mode = Mode::Name;
      break;
    default:
      break;
  }
}

void App::keyAddr(const term::Event& ev) {
  switch (ev.Code) {
    case term::Key::Rune:
      if (addr.size() < addrMax && (text::IsDigit(ev.Ch) || ev.Ch == U'.' || ev.Ch == U':' ||
                                    text::IsLetter(ev.Ch) || ev.Ch == U'-')) {
        addr.push_back(ev.Ch);
      }
      break;
    case term::Key::Backspace:
      backspace(addr);
      break;
    case term::Key::Enter:
      if (!addr.empty()) join(text::Encode(addr), "");
      break;
    case term::Key::Esc:
      openRooms();
      break;
    default:
      break;
  }
}

void App::keyPlay(const term::Event& ev) {
  if (ask) {
    if (ev.Code == term::Key::Esc) {
      ask = false;
    } else if (ev.Code == term::Key::Rune) {
      std::string k = lowered(ev.Ch);
      if (k == "a" || k == "y") {
        leave("");
      } else if (k == "n") {
        ask = false;
      }
    }
    return;
  }
  switch (ev.Code) {
    case term::Key::Up:
      move(up);
      break;
    case term::Key::Down:
      move(down);
      break;
    case term::Key::Right:
      move(right);
      break;
    case term::Key::Left:
      move(left);
      break;
    case term::Key::Rune: {
      std::string k = lowered(ev.Ch);
      if (k == "w") move(up);
      if (k == "s") move(down);
      if (k == "a") move(left);
      if (k == "d") move(right);
      break;
    }
    case term::Key::Enter: {
      auto v = client->Latest();
      if (v->Host && v->Phase != client::Phase::Game) client->Start();
      break;
    }
    case term::Key::Esc:
      ask = true;
      break;
    default:
      break;
  }
}

void App::host() {
  if (!server) {
    auto tok = env.newToken ? env.newToken() : cmd::NewToken();
    // Without a token nobody could start a round in the room: better not to found it at all.
    if (!tok) {
      notice = noticeNoToken;
      return;
    }
    auto s = server::Server::New("Místnost – " + text::Trim(text::Encode(name)), *tok, env.gamePort,
                                 env.probePort);
    // Nothing may be written to the terminal while the screen is on it.
    s->Log = [](const std::string&) {};
    s->Seeds = env.seeds;
    if (s->Listen()) {
      notice = noticeHostFailed;
      return;
    }
    token = *tok;
    server = std::move(s);
  }
  // Read each time the founder goes in: a laptop may have changed networks meanwhile.
  hostIPs = env.playerIPs ? env.playerIPs() : net::PlayerIPs();
  std::string local = "127.0.0.1";
  if (server->Port() != proto::GamePort) local += ":" + std::to_string(server->Port());
  join(local, token);
}

void App::join(const std::string& address, const std::string& tok) {
  // Dialling may take seconds with the loop standing still: say what is going on, and not with
  // the last failure's words.
  notice.clear();
  connecting = address;
  draw();
  Env::Dialer dial = env.dial ? env.dial : Env::Dialer(client::Dial);
  // Each new view of the client ends the loop's wait, from the client's thread.
  auto [c, err] =
      dial(address, text::Trim(text::Encode(name)), std::string(proto::Animals[animal].Key), tok,
           {.Clock = env.clock, .Changed = [&s = screen] { s.Wake(); }});
  connecting.clear();
  if (err || !c) {
    notice = noticeDial(address);
    return;
  }
  client = std::move(c);
  mode = Mode::Play;
  notice.clear();
  ask = false;
}

void App::leave(const std::string& why) {
  if (client) {
    client->Close();
    client.reset();
  }
  openRooms();
  notice = why;
  ask = false;
}

bool App::drawOnce() {
  screen.SetDefault(styleNormal);
  screen.Clear();
  auto [w, h] = screen.Size();
  drawn.reset();
  changesAt.reset();
  blinking = false;
  const std::int64_t now = wallMillis();
  // The next multiple of period after now.
  const auto next = [now](std::int64_t period) { return (now / period + 1) * period; };
  switch (mode) {
    case Mode::Name:
      drawName(w, h);
      break;
    case Mode::Rooms:
      listed = rooms();
      drawRooms(w, h);
      if (listed.empty()) changesAt = next(dotsMillis);
      break;
    case Mode::Addr:
      drawAddr(w, h);
      break;
    case Mode::Play: {
      drawn = client->Latest();
      const client::View& c = *drawn;
      if (c.Err) return false;
      if (c.Phase == client::Phase::Lobby || c.W == 0) {
        drawLobby(c, w, h);
      } else {
        drawGame(c, w, h);
      }
      if (blinking) changesAt = next(blinkMillis);
      if (auto end = c.FlashesEnd()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - c.Now()).count();
        changesAt = std::min(changesAt.value_or(INT64_MAX), now + std::max<std::int64_t>(left, 0));
      }
      break;
    }
  }
  return true;
}

void App::draw() {
  if (!drawOnce()) {
    leave(noticeBroken);
    drawOnce();
  }
  screen.Show();
  stale = false;
  ++frames;
}

bool App::due() {
  if (stale || (changesAt && wallMillis() >= *changesAt)) return true;
  if (mode == Mode::Play) return client && client->Latest() != drawn;
  if (mode == Mode::Rooms) return rooms() != listed;
  return false;
}

std::chrono::milliseconds App::idle() {
  std::int64_t ms = mode == Mode::Rooms ? roomsLookMillis : lookMillis;
  if (changesAt) ms = std::clamp<std::int64_t>(*changesAt - wallMillis(), 0, ms);
  return std::chrono::milliseconds(ms);
}

int endingSignal(const term::Event& ev) {
  return ev.K == term::Event::Kind::Interrupt && ev.Signal != SIGINT ? ev.Signal : 0;
}

int loop(App& u) {
  for (;;) {
    if (u.due()) u.draw();
    term::Event ev = u.screen.Poll(u.idle());
    switch (ev.K) {
      case term::Event::Kind::Interrupt:
        return endingSignal(ev);
      case term::Event::Kind::Resize:
        u.screen.Sync();
        u.stale = true;
        break;
      case term::Event::Kind::Key:
        if (!u.key(ev)) return 0;
        break;
      case term::Event::Kind::None:
        break;
    }
  }
}

bool Pictures(bool lettersAsked, const char* term, const char* wtSession) {
  if (lettersAsked) return false;
  if (term && std::string(term) == "linux") return false;
  return wtSession && *wtSession;
}

cmd::Ending RunUI(bool pictures) {
  try {
    auto [screen, err] = term::OpenTerminal();
    if (!screen) return {.Err = err};
    // The screen is finished, and the terminal restored, when it goes out of scope on any way
    // out; the client, the finder and a founded room go before it.
    App u(*screen, pictures);
    return {.Signal = loop(u)};
  } catch (const std::exception& e) {
    return {.Err = std::string("Rozhraní spadlo: ") + e.what()};
  }
}

}  // namespace tmavina::ui
