// The interface's frames at 200×60: how long composing the rooms screen and a busy game frame
// takes on the in-memory screen, and how many bytes the real backend sends for frames that did
// not change, for the searching dots, and for one step of the player.
#include <benchmark/benchmark.h>

#include "bench/pty.h"
#include "cmd/tmavina/ui/ui.h"
#include "term/memory_screen.h"
#include "tests/support/client.h"
#include "text/text.h"

namespace {

using namespace tmavina;
using namespace std::chrono_literals;

constexpr int width = 200, height = 60;

ui::Env quiet(std::int64_t* now) {
  ui::Env env;
  env.wallMillis = [now] { return *now; };
  env.newFinder = [] {
    return client::NewFinder(
        {.ProbePort = 9, .Targets = [] { return std::vector<std::string>{}; }});
  };
  return env;
}

// The rooms screen with its searching line.
void rooms(ui::ui& u) {
  u.name = text::Decode("Ája");
  u.key({term::Event::Kind::Key, term::Key::Enter, 0});
}

// A round on a 160 × 80 map with 32 players around the own one, two fresh meetings, a panel
// full of older ones and a message.
void round(ui::ui& u, std::shared_ptr<client::ManualClock> clock) {
  u.client = std::make_unique<client::Client>(clock);
  u.mode = ui::Mode::Play;
  client::Client& c = *u.client;
  const std::int64_t w = 160, h = 80;
  std::vector<proto::PlayerInfo> players;
  std::vector<proto::Position> pos;
  for (int i = 1; i <= 32; ++i) {
    players.push_back({.ID = i,
                       .Name = "Hráč " + std::to_string(i),
                       .Animal = std::string(proto::Animals[i % 8].Key),
                       .Online = true,
                       .Group = i});
    pos.push_back({.ID = i,
                   .X = 80 + (i % 8) * 3 - 12,
                   .Y = 40 + (i / 8) * 3 - 6,
                   .Group = i % 3 == 0 ? 1 : i,
                   .Online = true});
  }
  std::vector<proto::Cell> cells(w * h);
  for (std::int64_t i = 0; i < w * h; ++i) cells[i] = static_cast<proto::Cell>((i * 7919) % 4);
  client::TestAccess::Apply(c, {.T = proto::kind::Welcome, .ID = 1, .Host = true, .Room = "R"});
  client::TestAccess::Apply(c, {.T = proto::kind::Start,
                                .Phase = proto::phase::Game,
                                .Players = players,
                                .W = w,
                                .H = h,
                                .Cells = cells,
                                .Pos = pos});
  for (int i = 2; i <= 30; ++i) {
    client::TestAccess::Apply(c, {.T = proto::kind::Met, .Meets = {{.A = 1, .B = i, .At = 1}}});
  }
  client::TestAccess::Apply(c, {.T = proto::kind::Text, .Text = "Krystal! Máš jich 3."});
  clock->Advance(5s);  // only the last two meetings still flash
  client::TestAccess::Apply(c, {.T = proto::kind::Met, .Meets = {{.A = 1, .B = 31, .At = 6}}});
  client::TestAccess::Apply(c, {.T = proto::kind::Met, .Meets = {{.A = 2, .B = 32, .At = 6}}});
}

void BM_ComposeRooms(benchmark::State& state) {
  std::int64_t now = 1'700'000'000'000;
  term::MemoryScreen scr(width, height);
  ui::ui u(scr, false, quiet(&now));
  rooms(u);
  for (auto _ : state) u.draw();
}
BENCHMARK(BM_ComposeRooms)->Unit(benchmark::kMicrosecond);

void BM_ComposeGame(benchmark::State& state) {
  std::int64_t now = 1'700'000'000'000;
  auto clock = std::make_shared<client::ManualClock>();
  term::MemoryScreen scr(width, height);
  ui::ui u(scr, state.range(0) != 0, quiet(&now));
  round(u, clock);
  for (auto _ : state) u.draw();
}
BENCHMARK(BM_ComposeGame)->Arg(0)->Arg(1)->ArgName("obrazky")->Unit(benchmark::kMicrosecond);

// Bytes per frame through the real backend; step changes what the next frame shows.
template <typename Setup, typename Step>
void bytes(benchmark::State& state, Setup setup, Step step) {
  bench::Terminal tty(width, height);
  auto [screen, err] = term::OpenTerminal(tty.Options());
  if (!screen) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::int64_t now = 1'700'000'000'000;
  auto clock = std::make_shared<client::ManualClock>();
  {
    ui::ui u(*screen, false, quiet(&now));
    setup(u, clock);
    u.draw();
    tty.Written();
    std::size_t total = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
      step(u, now, i++);
      u.draw();
      total += tty.Written();
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
  }
}

void BM_BytesRoomsUnchanged(benchmark::State& state) {
  bytes(
      state, [](ui::ui& u, auto) { rooms(u); }, [](ui::ui&, std::int64_t&, std::int64_t) {});
}
BENCHMARK(BM_BytesRoomsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_BytesRoomsDots(benchmark::State& state) {
  bytes(
      state, [](ui::ui& u, auto) { rooms(u); },
      [](ui::ui&, std::int64_t& now, std::int64_t) { now += 1000; });
}
BENCHMARK(BM_BytesRoomsDots)->Unit(benchmark::kMicrosecond);

void BM_BytesGameUnchanged(benchmark::State& state) {
  bytes(
      state, [](ui::ui& u, auto clock) { round(u, clock); },
      [](ui::ui&, std::int64_t& now, std::int64_t) { now += 600; });  // the same blink slot
}
BENCHMARK(BM_BytesGameUnchanged)->Unit(benchmark::kMicrosecond);

// Arg 0: in the middle of the map, where the view follows the player and every row shifts;
// arg 1: at the map's left edge, where the view stands still and only the animal moves.
void BM_BytesGameStep(benchmark::State& state) {
  bool edge = state.range(0) != 0;
  bytes(
      state, [](ui::ui& u, auto clock) { round(u, clock); },
      [edge](ui::ui& u, std::int64_t& now, std::int64_t i) {
        now += 600;
        client::Client& c = *u.client;
        std::vector<proto::Position> pos;
        for (const auto& [id, p] : c.Pos) pos.push_back(p);
        if (edge) {
          pos[0].X = 1 + i % 2;
        } else {
          pos[0].X += i % 2 ? -1 : 1;
        }
        client::TestAccess::Apply(c, {.T = proto::kind::Tick, .Pos = pos});
      });
}
BENCHMARK(BM_BytesGameStep)->Arg(0)->Arg(1)->ArgName("u_okraje")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
