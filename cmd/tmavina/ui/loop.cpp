// The loop that draws the current mode, Ctrl+C, and founding, joining and leaving a room.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "cmd/shared/shared.h"
#include "cmd/tmavina/ui/name.h"
#include "cmd/tmavina/ui/play.h"
#include "cmd/tmavina/ui/rooms.h"
#include "cmd/tmavina/ui/run.h"
#include "cmd/tmavina/ui/ui.h"
#include "net/net.h"
#include "sys/sys.h"
#include "term/terminal.h"
#include "text/text.h"

namespace tmavina::ui {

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
  show<nameMode>();
}

std::int64_t App::wallMillis() const {
  if (env.wallMillis) return env.wallMillis();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool App::key(const term::Event& ev) {
  if (ev.K != term::Event::Kind::Key) return true;
  if (ev.Code == term::Key::CtrlC) return false;
  // Almost every key changes what the screen shows; a step shows through the client's view.
  // Marked after the key: one that dialled drew the wait for the connection, not its outcome.
  if (current->key(ev)) stale = true;
  return true;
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
  notice.clear();
  show<playMode>();
}

void App::leave(const std::string& why) {
  if (client) {
    client->Close();
    client.reset();
  }
  show<roomsMode>();
  notice = why;
}

void App::compose() {
  // A mode that gives the screen up while drawing leaves it to the one shown then, in this frame.
  for (mode* drawing = nullptr; drawing != current;) {
    drawing = current;
    screen.SetDefault(styleNormal);
    screen.Clear();
    auto [w, h] = screen.Size();
    changesAt = drawing->draw(w, h);
  }
}

void App::draw() {
  compose();
  screen.Show();
  stale = false;
  ++frames;
}

bool App::due() {
  if (stale || (changesAt && wallMillis() >= *changesAt)) return true;
  return current->changed();
}

std::chrono::milliseconds App::idle() {
  std::int64_t ms = current->look().count();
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
