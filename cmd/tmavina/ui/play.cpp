// Playing in a room: the keys, and which screen a view of the client is drawn as.
#include "cmd/tmavina/ui/play.h"

#include <algorithm>
#include <climits>

#include "text/text.h"

namespace tmavina::ui {

namespace {

// The directions of the arrow keys, as the shared table orders them.
constexpr const proto::Dir& up = proto::Dirs[0];
constexpr const proto::Dir& down = proto::Dirs[1];
constexpr const proto::Dir& left = proto::Dirs[2];
constexpr const proto::Dir& right = proto::Dirs[3];
static_assert(up.DY == -1 && down.DY == 1 && left.DX == -1 && right.DX == 1);

// The one lower-case character of a typed key, for the letter commands.
std::string lowered(char32_t ch) {
  std::string s;
  text::Append(s, ch);
  return text::Lower(s);
}

}  // namespace

void playMode::enter() {
  ask = false;
  drawn.reset();
}

void playMode::quit(const std::string& why) {
  ask = false;
  drawn.reset();
  app.leave(why);
}

bool playMode::changed() {
  return app.client && app.client->Latest() != drawn;
}

bool playMode::key(const term::Event& ev) {
  if (ask) {
    if (ev.Code == term::Key::Esc) {
      ask = false;
    } else if (ev.Code == term::Key::Rune) {
      std::string k = lowered(ev.Ch);
      if (k == "a" || k == "y") {
        quit("");
      } else if (k == "n") {
        ask = false;
      }
    }
    return true;
  }
  // A step is handed to the client, whose next view shows it.
  const proto::Dir* step = nullptr;
  switch (ev.Code) {
    case term::Key::Up:
      step = &up;
      break;
    case term::Key::Down:
      step = &down;
      break;
    case term::Key::Right:
      step = &right;
      break;
    case term::Key::Left:
      step = &left;
      break;
    case term::Key::Rune: {
      std::string k = lowered(ev.Ch);
      if (k == "w") step = &up;
      if (k == "s") step = &down;
      if (k == "a") step = &left;
      if (k == "d") step = &right;
      break;
    }
    case term::Key::Enter: {
      auto v = app.client->Latest();
      if (v->Host && v->Phase != client::Phase::Game) app.client->Start();
      break;
    }
    case term::Key::Esc:
      ask = true;
      break;
    default:
      break;
  }
  if (!step) return true;
  app.client->Move(*step);
  return false;
}

std::optional<std::int64_t> playMode::draw(int w, int h) {
  // Read before drawing: a blink slot that ends meanwhile makes the frame due at once.
  const std::int64_t now = app.wallMillis();
  drawn = app.client->Latest();
  if (drawn->Err) {
    quit(noticeBroken);
    return std::nullopt;
  }
  const client::View& c = *drawn;
  blinking = false;
  if (c.Phase == client::Phase::Lobby || c.W == 0) {
    drawLobby(c, w, h);
  } else {
    drawGame(c, w, h);
  }
  std::optional<std::int64_t> at;
  if (blinking) at = (now / blinkMillis + 1) * blinkMillis;
  if (auto end = c.FlashesEnd()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - c.Now()).count();
    at = std::min(at.value_or(INT64_MAX), now + std::max<std::int64_t>(left, 0));
  }
  return at;
}

}  // namespace tmavina::ui
