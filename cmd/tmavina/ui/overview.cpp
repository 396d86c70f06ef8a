// The overview's state and keys, its loop, and the room and terminal it runs on.
#include "cmd/tmavina/ui/overview.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "text/text.h"

namespace tmavina::ui {

namespace {

// Ten frames a second at most, besides those after keys.
constexpr auto frameGap = std::chrono::milliseconds(100);

std::string lowered(char32_t ch) {
  std::string s;
  text::Append(s, ch);
  return text::Lower(s);
}

}  // namespace

// A binary search, so players must be in ID order. The pointer leads into the data the span views
// and is valid only as long as that is; null for an unknown ID.
const proto::PlayerInfo* scene::player(std::int64_t id) const {
  auto it = std::lower_bound(players.begin(), players.end(), id,
                             [](const proto::PlayerInfo& p, std::int64_t v) { return p.ID < v; });
  return it != players.end() && it->ID == id ? &*it : nullptr;
}

overview::overview(term::Screen& s, bool pics, std::string name, std::vector<std::string> a)
    : screen(s), pictures(pics), room(std::move(name)), addrs(std::move(a)) {}

std::int64_t overview::now() const {
  if (millis) return millis();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Remembers how many log lines there were: draw shows the hint only while that count stays the
// same. Said at 12 lines, it gives way to the 13th.
void overview::say(std::string text) {
  hint = std::move(text);
  hintAt = lastLog ? lastLog().second : 0;
}

// watch must come first, as everything after it reads the rec and look it fills.
void overview::refresh() {
  if (watch) look = watch(rec);
  live.follow(rec);
  letters.follow(rec.Round, look.Pos);
  gone.follow(look.Players);
  // A round begun since leaves nothing of the one being replayed.
  if (replay && replay->round != rec.Round) replay.reset();
}

void overview::startReplay() {
  if (rec.Round == 0 || rec.Ticks.empty()) {
    say("Kolo nemá záznam, není co přehrát.");
    return;
  }
  replay.emplace();
  replay->reset(rec);
  // A replay of the same round has the same number, so follow alone would not clear the letters
  // given last time.
  replayLetters = {};
  replayGone = {};
  replayFrom = now();
}

// An open question takes every key, the one about quitting before the one about a new round; then
// a replay, and only then the ordinary keys. Only the quitting question can return false.
bool overview::key(const term::Event& ev) {
  if (ev.K != term::Event::Kind::Key) return true;
  if (ask) {
    // A second Ctrl+C counts as yes.
    if (ev.Code == term::Key::CtrlC) return false;
    if (ev.Code == term::Key::Esc) ask = false;
    if (ev.Code == term::Key::Rune) {
      std::string k = lowered(ev.Ch);
      if (k == "a") return false;
      if (k == "n") ask = false;
    }
    return true;
  }
  if (askNew) {
    // Ctrl+C swaps this question for the one about quitting, so the two are never open together.
    if (ev.Code == term::Key::CtrlC) {
      askNew = false;
      ask = true;
    }
    if (ev.Code == term::Key::Esc) askNew = false;
    if (ev.Code == term::Key::Rune) {
      std::string k = lowered(ev.Ch);
      if (k == "a" && start) start();
      if (k == "a" || k == "n") askNew = false;
    }
    return true;
  }
  if (replay) {
    // Any key ends the replay; Ctrl+C goes on to its question.
    replay.reset();
    if (ev.Code != term::Key::CtrlC) return true;
  }
  bool running = look.Phase == proto::phase::Game;
  switch (ev.Code) {
    case term::Key::CtrlC:
      ask = true;
      break;
    case term::Key::Enter:
      if (running) {
        say(hintRunning);
      } else if (start) {
        start();
      }
      break;
    case term::Key::Rune: {
      std::string k = lowered(ev.Ch);
      // Only a running round needs the question; otherwise N starts one at once, like Enter.
      if (k == "n" && running) {
        askNew = true;
      } else if (k == "n" && start) {
        start();
      }
      if (k == "m") whole = !whole;
      if (k == "q") ask = true;
      if (k == "p") {
        if (look.Phase == proto::phase::End) {
          startReplay();
        } else {
          say("Přehrát jde kolo, které skončilo.");
        }
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// The scene holds views into look, rec, gone and the replay's members, so it must be drawn before
// the next refresh or key changes them.
scene overview::current() {
  if (replay) {
    // Starts at one tick, so the first frame already has players: 0 ms gives 1, 50 ms gives 1 + 50
    // * 200 / 1000 = 11. A negative time would become a huge count in the cast, hence the max.
    std::size_t upto = static_cast<std::size_t>(1 + std::max<std::int64_t>(0, now() - replayFrom) *
                                                        replayTicksPerSecond / 1000);
    replay->advance(rec, upto);
    // Sorted as a copy, because infos has to stay in the recording's order for the ticks still to
    // be applied.
    replayPlayers = replay->infos;
    std::stable_sort(
        replayPlayers.begin(), replayPlayers.end(),
        [](const proto::PlayerInfo& a, const proto::PlayerInfo& b) { return a.ID < b.ID; });
    // The room ticks twenty times a second.
    std::int64_t seconds = replay->ticks ? static_cast<std::int64_t>(replay->ticks - 1) / 20 : 0;
    replayLetters.follow(replay->round, replay->pos);
    replayGone.follow(replayPlayers);
    return {.phase = proto::phase::Game,
            .seconds = seconds,
            .players = replayPlayers,
            .pos = replay->pos,
            .meets = std::span(rec.Meets).first(replay->meets),
            .map = &*replay,
            .replay = true,
            .letters = &replayLetters,
            .offline = replayGone.ids};
  }
  // Without a followed round that has a map, the scene gets null and draw says that the round is
  // starting.
  bool map = look.Phase != proto::phase::Lobby && live.round != 0 && live.map.W > 0;
  return {.phase = look.Phase,
          .seconds = look.Seconds,
          .players = look.Players,
          .pos = look.Pos,
          .meets = look.Meets,
          .map = map ? &live : nullptr,
          .letters = &letters,
          .offline = gone.ids};
}

int overviewLoop(overview& o) {
  using clock = std::chrono::steady_clock;
  for (;;) {
    o.refresh();
    o.draw();
    // Fixed before the inner loop, so keys redraw at once but cannot put off the next refresh,
    // however fast they come.
    auto due = clock::now() + frameGap;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - clock::now());
      // The cast drops fractions, so less than a millisecond left counts as none.
      if (left.count() <= 0) break;
      term::Event ev = o.screen.Poll(left);
      if (ev.K == term::Event::Kind::None) break;
      if (ev.K == term::Event::Kind::Interrupt) return endingSignal(ev);
      if (ev.K == term::Event::Kind::Resize) o.screen.Sync();
      if (ev.K == term::Event::Kind::Key && !o.key(ev)) return 0;
      o.draw();
    }
  }
}

}  // namespace tmavina::ui
