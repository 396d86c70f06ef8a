// The room's rules without sockets: connections come and go, greet, step, start rounds and
// fall behind on their queues while the ticks run; the room's invariants are checked after
// every step, and every line it sends must decode.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "net/net.h"
#include "proto/proto.h"
#include "server/greeter.h"
#include "server/recorder.h"
#include "server/state.h"
#include "tests/support/conn.h"
#include "text/text.h"

using namespace tmavina;

namespace {

constexpr char token[] = "a1b2c3d4e5f60718";

using Conn = support::LineConn;

// Every line the room sends must be one whole line that decodes. A broadcast shares one line
// among all connections: it is checked once, and holding it keeps its address from being
// reused by the next line.
void checkLine(const server::Line& line) {
  static server::Line checked;
  if (line == checked) return;
  // The order matters: back() needs a line that is neither null nor empty.
  FUZZ_CHECK(line && !line->empty() && line->back() == '\n');
  // The first newline is also the last character, so two lines can't be sent as one. The next
  // check cuts it off before decoding.
  FUZZ_CHECK(line->find('\n') == line->size() - 1);
  FUZZ_CHECK(proto::Decode(std::string_view(*line).substr(0, line->size() - 1)).has_value());
  checked = line;
}

// The fixed names differ in case only, in surrounding blanks or in a dotted capital I; others are
// blank, carry control characters, or have 20 characters where the room keeps at most 16. The
// index range 0 to 9 must follow the length of the table.
std::string name(FuzzedDataProvider& in) {
  static const char* names[] = {"Ema",      "EMA",    " ema\t", "İstanbul",
                                "istanbul", "",       "   ",    "Žížala Žofie Šťastná",
                                "a\u202Eb", "\x1b[2J"};
  if (in.ConsumeBool()) return names[in.ConsumeIntegralInRange<std::size_t>(0, 9)];
  return in.ConsumeRandomLengthString(40);
}

std::string direction(FuzzedDataProvider& in) {
  static const char* keys[] = {"u", "d", "l", "r", "", "U", "ud"};
  return keys[in.ConsumeIntegralInRange<std::size_t>(0, 6)];
}

// Ties the room's tables to one another. Every connection must have an online player under its id,
// every online player must have a connection, and the two counts must agree.
void check(const server::State& st) {
  const bool placedOnMap = st.world().has_value();
  FUZZ_CHECK(st.phase() == server::Phase::Lobby || st.phase() == server::Phase::Game ||
             st.phase() == server::Phase::End);
  // The lobby may or may not have a world; the game and the end must have one, and the checks on
  // placed players rely on it.
  FUZZ_CHECK(st.phase() == server::Phase::Lobby || placedOnMap);
  for (const auto& [id, c] : st.connections()) {
    auto p = st.players().find(id);
    FUZZ_CHECK(p != st.players().end() && p->second.Online);
    FUZZ_CHECK(c->id == id);
  }
  std::size_t online = 0;
  for (const auto& [id, p] : st.players()) {
    FUZZ_CHECK(p.ID == id && id >= 1);
    FUZZ_CHECK(!p.Online || st.connections().contains(id));
    online += p.Online;
    // A group goes by the id of one of the players, who must still be in the table.
    FUZZ_CHECK(st.players().contains(p.Group));
    FUZZ_CHECK(p.steps.size() <= server::State::maxSteps);
    FUZZ_CHECK(!p.Name.empty() && text::Count(p.Name) <= 16);
    FUZZ_CHECK(proto::AnimalByKey(p.Animal).Key == p.Animal);
    if (p.inGame) {
      FUZZ_CHECK(placedOnMap);
      FUZZ_CHECK(p.x >= 0 && p.x < st.world()->W && p.y >= 0 && p.y < st.world()->H);
      FUZZ_CHECK(st.world()->At(p.x, p.y) != proto::Rock);
    }
  }
  FUZZ_CHECK(online == st.connections().size());
  FUZZ_CHECK(st.meets().size() == st.met().size());
  // A pair is kept with the lower id first, so players 5 and 2 appear as (2, 5) and can't be
  // entered a second time the other way round.
  for (const auto& [a, b] : st.met()) FUZZ_CHECK(a < b && st.players().contains(a));
  if (placedOnMap) {
    const game::World& w = *st.world();
    FUZZ_CHECK(w.Cells.size() == static_cast<std::size_t>(w.W * w.H));
    for (std::int64_t x = 0; x < w.W; ++x) {
      FUZZ_CHECK(w.At(x, 0) == proto::Rock && w.At(x, w.H - 1) == proto::Rock);
    }
    // Changes lie strictly inside the border, so no step may dig through the edge of the map.
    for (const proto::Change& ch : st.changes()) {
      FUZZ_CHECK(ch.X > 0 && ch.X < w.W - 1 && ch.Y > 0 && ch.Y < w.H - 1);
    }
  }
}

// What the overview has followed of the round so far holds together, and matches the room.
void check(const server::Recording& r, const server::State& st) {
  if (r.Round == 0) return;
  FUZZ_CHECK(r.Round == st.rounds());
  FUZZ_CHECK(r.Start.size() == static_cast<std::size_t>(r.W * r.H));
  FUZZ_CHECK(r.IDs.size() == r.Infos.size());
  std::uint64_t xy = 0;
  std::uint32_t players = 0, changes = 0, events = 0, meets = 0;
  // A tick stores running totals, apart from Players, which is its own count. With 3 players in
  // the first tick and 4 in the second, XY must read 6 and then 14, two numbers for each player.
  for (const server::Recording::Tick& t : r.Ticks) {
    FUZZ_CHECK(t.Players >= players && t.Players <= r.IDs.size());
    FUZZ_CHECK(t.XY == xy + 2 * std::uint64_t{t.Players});
    FUZZ_CHECK(t.Changes >= changes && t.Events >= events && t.Meets >= meets);
    players = t.Players;
    xy = t.XY;
    changes = t.Changes;
    events = t.Events;
    meets = t.Meets;
  }
  // The last totals must equal the lengths of the arrays, so no entry lies outside the ticks. XY
  // is thereby known to be even in length, which the pairwise loop below needs.
  FUZZ_CHECK(xy == r.XY.size() && changes == r.Changes.size() && events == r.Events.size() &&
             meets == r.Meets.size());
  for (std::size_t i = 0; i < r.XY.size(); i += 2) {
    FUZZ_CHECK(r.XY[i] >= 0 && r.XY[i] < r.W && r.XY[i + 1] >= 0 && r.XY[i + 1] < r.H);
  }
  for (const auto& e : r.Events) FUZZ_CHECK(e.Player < r.IDs.size());
  FUZZ_CHECK(r.Meets == st.meets());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  server::Clock::time_point now{std::chrono::hours(1)};
  // Unsigned, so that counting up past the largest value wraps around instead of overflowing.
  auto seed = in.ConsumeIntegral<std::uint64_t>();
  auto log = [](const std::string& line) { FUZZ_CHECK(!line.empty()); };
  // Composed as the server composes them: the greeter at the door, the recorder watching.
  server::Greeter door;
  door.log = log;
  // A copy of the room's round count for the admit callback, which captures it by reference. It is
  // refreshed after every operation, so the callback sees the count from the end of the previous
  // one.
  std::uint64_t rounds = 0;
  server::State st("Fuzz", token,
                   {.log = log,
                    .now = [&] { return now; },
                    .seeds = [&] { return static_cast<std::int64_t>(seed++); },
                    .admit =
                        [&](const server::Conn& c, bool creates) {
                          return door.admit(net::HostOf(c.remote()), creates, rounds, now);
                        }});
  const bool recording = in.ConsumeBool();
  server::Recorder recorder;
  if (recording) st.observe(&recorder);
  server::Recording followed;

  std::vector<std::shared_ptr<Conn>> conns;
  int starts = 0;
  // Gives null when nobody is connected, which every caller tests. Without that case size() - 1
  // would wrap to the largest number and the index would run past the vector.
  auto pick = [&]() -> std::shared_ptr<Conn> {
    if (conns.empty()) return nullptr;
    return conns[in.ConsumeIntegralInRange<std::size_t>(0, conns.size() - 1)];
  };
  // The argument must not be a reference to an element of conns, since erase moves the elements
  // while it still compares with it. The callers pass a copy from pick() or an entry of the
  // separate list full.
  auto gone = [&](const std::shared_ptr<Conn>& c) {
    st.leave(*c);
    std::erase(conns, c);
  };

  for (int op = 0; op < 500 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        if (conns.size() < 12) {
          // Hosts repeat: with 4 connections open the host number is 4 % 3 = 1. Several
          // connections thus share a host, which is what the greeter is given to decide on. The
          // room itself first hears of a connection when a message from it is handled.
          auto c = std::make_shared<Conn>(
              "10.0.0." + std::to_string(conns.size() % 3) + ":" + std::to_string(op), false);
          // A queue that takes a few lines and then is full, as a client that stops reading.
          c->capacity = in.ConsumeIntegralInRange<std::size_t>(1, 600);
          c->check = checkLine;
          conns.push_back(c);
        }
        break;
      case 1:
        if (auto c = pick()) {
          st.handle(
              c, proto::Msg{.T = proto::kind::Hello,
                            .Name = name(in),
                            .Animal = in.ConsumeBool() ? "liska" : in.ConsumeRandomLengthString(9),
                            .Token = in.ConsumeBool() ? token : ""});
        }
        break;
      case 2:
        if (auto c = pick()) {
          st.handle(c, proto::Msg{.T = proto::kind::Step,
                                  .D = direction(in),
                                  .Seq = in.ConsumeIntegral<std::int64_t>()});
        }
        break;
      case 3:
        if (auto c = pick(); c && starts < 3) {
          // Only a start from the host uses up one of the three that an input may have. An id of 0
          // does not count, even if hostID() is 0 as well.
          starts += c->id != 0 && c->id == st.hostID();
          st.handle(c, proto::Msg{.T = proto::kind::Start});
        }
        break;
      case 4:
        if (auto c = pick()) {
          std::string line = in.ConsumeRandomLengthString(300);
          // A decoded line can be a start too, so it falls under the same limit.
          if (auto m = proto::Decode(line); m && (m->T != proto::kind::Start || starts < 3)) {
            starts += m->T == proto::kind::Start && c->id != 0 && c->id == st.hostID();
            st.handle(c, *m);
          }
        }
        break;
      case 5:
        if (auto c = pick()) gone(c);
        break;
      case 6:
        for (int k = in.ConsumeIntegralInRange<int>(1, 8); k > 0; --k) {
          // The phase is looked at before each step, because an earlier step of the same batch may
          // have ended the round.
          if (st.phase() == server::Phase::Game) st.step();
        }
        break;
      case 7:
        if (starts < 3) {
          ++starts;
          st.start();
        }
        break;
      case 8:
        now += std::chrono::seconds(in.ConsumeIntegralInRange<int>(0, 90));
        break;
      case 9:
        if (auto c = pick()) c->caughtUp();
        break;
    }
    // A connection whose queue overflowed is closed; its reader then ends it.
    std::vector<std::shared_ptr<Conn>> full;
    // Collected first and removed afterwards: gone() erases from conns, which would invalidate
    // this loop.
    for (const auto& c : conns) {
      if (c->full) full.push_back(c);
    }
    for (const auto& c : full) gone(c);
    rounds = st.rounds();
    check(st);
    // Taken only now and then, so one take may have to catch up with several operations.
    if (recording && in.ConsumeBool()) {
      recorder.take(followed);
      check(followed, st);
    }
  }
  return 0;
}
