// The interface's frames at 200×60: how long composing the rooms screen and a busy game frame
// takes on the in-memory screen, and how many bytes the real backend sends for frames that did
// not change, for the searching dots, and for one step of the player (that also on each terminal
// type the game is played on, and at 120×40 and 80×24). Then the guide's overview
// of a round of 512 players: a frame composed, a frame that follows two new ticks, and a frame
// of the replay.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/pty.h"
#include "cmd/tmavina/ui/overview.h"
#include "cmd/tmavina/ui/play.h"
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
void rooms(ui::App& u) {
  u.name = text::Decode("Ája");
  u.key({term::Event::Kind::Key, term::Key::Enter, 0});
}

// A round on a 160 × 80 map with 32 players around the own one, two fresh meetings, a panel
// full of older ones and a message.
void round(ui::App& u, std::shared_ptr<client::ManualClock> clock) {
  u.client = std::make_unique<client::Client>(clock);
  u.show<ui::playMode>();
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
  ui::App u(scr, false, quiet(&now));
  rooms(u);
  for (auto _ : state) u.draw();
}
BENCHMARK(BM_ComposeRooms)->Unit(benchmark::kMicrosecond);

void BM_ComposeGame(benchmark::State& state) {
  std::int64_t now = 1'700'000'000'000;
  auto clock = std::make_shared<client::ManualClock>();
  term::MemoryScreen scr(width, height);
  ui::App u(scr, state.range(0) != 0, quiet(&now));
  round(u, clock);
  for (auto _ : state) u.draw();
}
BENCHMARK(BM_ComposeGame)->Arg(0)->Arg(1)->ArgName("obrazky")->Unit(benchmark::kMicrosecond);

// The terminals the game is played on, from the most colours to the fewest, and the sizes of
// screen a step is measured at.
constexpr const char* terms[] = {"xterm-direct", "xterm-256color", "xterm-16color", "xterm",
                                 "linux"};
constexpr std::pair<int, int> sizes[] = {{width, height}, {120, 40}, {80, 24}};

// Bytes per frame through the real backend; step changes what the next frame shows.
template <typename Setup, typename Step>
void bytes(benchmark::State& state, Setup setup, Step step, const char* type = "xterm-256color",
           std::pair<int, int> size = sizes[0]) {
  bench::Terminal tty(size.first, size.second);
  auto [screen, err] = term::OpenTerminal(tty.Options(type));
  if (!screen) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::int64_t now = 1'700'000'000'000;
  auto clock = std::make_shared<client::ManualClock>();
  {
    ui::App u(*screen, false, quiet(&now));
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
      state, [](ui::App& u, auto) { rooms(u); }, [](ui::App&, std::int64_t&, std::int64_t) {});
}
BENCHMARK(BM_BytesRoomsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_BytesRoomsDots(benchmark::State& state) {
  bytes(
      state, [](ui::App& u, auto) { rooms(u); },
      [](ui::App&, std::int64_t& now, std::int64_t) { now += 1000; });
}
BENCHMARK(BM_BytesRoomsDots)->Unit(benchmark::kMicrosecond);

void BM_BytesGameUnchanged(benchmark::State& state) {
  bytes(
      state, [](ui::App& u, auto clock) { round(u, clock); },
      [](ui::App&, std::int64_t& now, std::int64_t) { now += 600; });  // the same blink slot
}
BENCHMARK(BM_BytesGameUnchanged)->Unit(benchmark::kMicrosecond);

// kde 0: in the middle of the map, where the view follows the player and every row shifts;
// kde 1: at the map's left edge, where the view stands still and only the animal moves; kde 2:
// up and down in the middle of the map, where the rows move as a whole. On each terminal type
// and size of screen.
void BM_BytesGameStep(benchmark::State& state) {
  bool edge = state.range(0) == 1, across = state.range(0) == 2;
  bytes(
      state, [](ui::App& u, auto clock) { round(u, clock); },
      [edge, across](ui::App& u, std::int64_t& now, std::int64_t i) {
        now += 600;
        client::Client& c = *u.client;
        std::vector<proto::Position> pos;
        for (const auto& [id, p] : c.Latest()->Pos) pos.push_back(p);
        if (edge) {
          pos[0].X = 1 + i % 2;
        } else if (across) {
          pos[0].Y += i % 2 ? -1 : 1;
        } else {
          pos[0].X += i % 2 ? -1 : 1;
        }
        client::TestAccess::Apply(c, {.T = proto::kind::Tick, .Pos = pos});
      },
      terms[state.range(1)], sizes[state.range(2)]);
  state.SetLabel(std::string(terms[state.range(1)]) + " " +
                 std::to_string(sizes[state.range(2)].first) + "x" +
                 std::to_string(sizes[state.range(2)].second));
}
BENCHMARK(BM_BytesGameStep)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}, {0, 1, 2}})
    ->ArgNames({"kde", "term", "size"})
    ->Unit(benchmark::kMicrosecond);

// A round of 512 players on the biggest map, 240 × 120, as the room records it: everybody walks
// about, digging, a step every fourth tick; groups merge now and then and every merge is a
// meeting. The room's copy is the last tick's.
struct bigRound {
  server::Recording rec;
  server::Look look;
};

bigRound playRound(int ticks) {
  constexpr int players = 512;
  constexpr std::int64_t w = 240, h = 120;
  std::mt19937 rng(7);
  bigRound out;
  server::Recording& r = out.rec;
  r.Round = 1;
  r.W = w;
  r.H = h;
  r.Start.resize(w * h);
  for (auto& c : r.Start) {
    int v = static_cast<int>(rng() % 100);
    c = v < 70 ? proto::Soil : v < 85 ? proto::Rock : v < 95 ? proto::Open : proto::Crystal;
  }
  std::vector<std::int64_t> xs(players), ys(players), group(players), score(players);
  for (int i = 0; i < players; ++i) {
    r.IDs.push_back(i + 1);
    r.Infos.push_back({.ID = i + 1,
                       .Name = "Hráč " + std::to_string(i + 1),
                       .Animal = std::string(proto::Animals[i % 8].Key),
                       .Online = true,
                       .Group = i + 1});
    xs[i] = static_cast<std::int64_t>(rng() % w);
    ys[i] = static_cast<std::int64_t>(rng() % h);
    group[i] = i + 1;
  }
  std::vector<proto::Cell> cells = r.Start;
  for (int k = 0; k < ticks; ++k) {
    for (int i = 0; i < players; ++i) {
      if (rng() % 4 != 0) continue;
      const proto::Dir& d = proto::Dirs[rng() % 4];
      std::int64_t x = std::clamp<std::int64_t>(xs[i] + d.DX, 0, w - 1);
      std::int64_t y = std::clamp<std::int64_t>(ys[i] + d.DY, 0, h - 1);
      proto::Cell& c = cells[x + y * w];
      if (c == proto::Rock) continue;
      if (c == proto::Crystal) {
        ++score[i];
        r.Events.push_back({static_cast<std::uint32_t>(i), group[i], score[i], true});
      }
      if (c != proto::Open) {
        c = proto::Open;
        r.Changes.push_back({x, y, proto::Open});
      }
      xs[i] = x;
      ys[i] = y;
    }
    if (k % 4 == 0) {
      int a = static_cast<int>(rng() % players), b = static_cast<int>(rng() % players);
      if (group[a] != group[b]) {
        std::int64_t from = group[b];
        for (int i = 0; i < players; ++i) {
          if (group[i] != from) continue;
          group[i] = group[a];
          r.Events.push_back({static_cast<std::uint32_t>(i), group[i], score[i], true});
        }
        r.Meets.push_back({a + 1, b + 1, k / 20});
      }
    }
    for (int i = 0; i < players; ++i) {
      r.XY.push_back(static_cast<std::int16_t>(xs[i]));
      r.XY.push_back(static_cast<std::int16_t>(ys[i]));
    }
    r.Ticks.push_back({.Players = players,
                       .XY = r.XY.size(),
                       .Changes = static_cast<std::uint32_t>(r.Changes.size()),
                       .Events = static_cast<std::uint32_t>(r.Events.size()),
                       .Meets = static_cast<std::uint32_t>(r.Meets.size())});
  }
  out.look.Phase = proto::phase::Game;
  out.look.Seconds = ticks / 20;
  out.look.Players = r.Infos;
  for (int i = 0; i < players; ++i) {
    out.look.Players[i].Group = group[i];
    out.look.Players[i].Score = score[i];
    out.look.Pos.push_back({.ID = i + 1,
                            .X = xs[i],
                            .Y = ys[i],
                            .Group = group[i],
                            .Score = score[i],
                            .Online = true});
  }
  out.look.Meets = r.Meets;
  return out;
}

// The recording's first n ticks, as the room would have handed them over by then.
server::Recording firstTicks(const server::Recording& all, std::size_t n) {
  server::Recording r{.Round = all.Round,
                      .W = all.W,
                      .H = all.H,
                      .Start = all.Start,
                      .IDs = all.IDs,
                      .Infos = all.Infos};
  if (n == 0) return r;
  const server::Recording::Tick& t = all.Ticks[n - 1];
  r.Ticks.assign(all.Ticks.begin(), all.Ticks.begin() + static_cast<std::ptrdiff_t>(n));
  r.XY.assign(all.XY.begin(), all.XY.begin() + static_cast<std::ptrdiff_t>(t.XY));
  r.Changes.assign(all.Changes.begin(), all.Changes.begin() + t.Changes);
  r.Events.assign(all.Events.begin(), all.Events.begin() + t.Events);
  r.Meets.assign(all.Meets.begin(), all.Meets.begin() + t.Meets);
  return r;
}

// Appends tick k of all to r.
void appendTick(server::Recording& r, const server::Recording& all, std::size_t k) {
  const server::Recording::Tick& t = all.Ticks[k];
  r.Ticks.push_back(t);
  r.XY.insert(r.XY.end(), all.XY.begin() + static_cast<std::ptrdiff_t>(r.XY.size()),
              all.XY.begin() + static_cast<std::ptrdiff_t>(t.XY));
  r.Changes.insert(r.Changes.end(),
                   all.Changes.begin() + static_cast<std::ptrdiff_t>(r.Changes.size()),
                   all.Changes.begin() + t.Changes);
  r.Events.insert(r.Events.end(), all.Events.begin() + static_cast<std::ptrdiff_t>(r.Events.size()),
                  all.Events.begin() + t.Events);
  r.Meets.insert(r.Meets.end(), all.Meets.begin() + static_cast<std::ptrdiff_t>(r.Meets.size()),
                 all.Meets.begin() + t.Meets);
}

const bigRound& minuteRound() {
  static const bigRound round = playRound(1200);
  return round;
}

// Arg 0: only what players have seen; arg 1: the whole map.
void BM_ComposeOverview(benchmark::State& state) {
  const bigRound& big = minuteRound();
  term::MemoryScreen scr(width, height);
  ui::overview o(scr, false, "Třída 4.B", {"192.168.1.10"});
  o.watch = [&big](server::Recording& into) {
    if (into.Round != big.rec.Round) into = big.rec;
    return big.look;
  };
  o.refresh();
  o.whole = state.range(0) != 0;
  for (auto _ : state) o.draw();
}
BENCHMARK(BM_ComposeOverview)->Arg(0)->Arg(1)->ArgName("cela")->Unit(benchmark::kMicrosecond);

// A live frame as the loop makes it ten times a second: the room's copy, the two ticks recorded
// since, the frame.
void BM_FollowOverview(benchmark::State& state) {
  const bigRound& big = minuteRound();
  term::MemoryScreen scr(width, height);
  ui::overview o(scr, false, "Třída 4.B", {"192.168.1.10"});
  std::size_t next = 600;
  o.watch = [&](server::Recording& into) {
    if (into.Round != big.rec.Round) into = firstTicks(big.rec, next);
    for (int i = 0; i < 2 && next < big.rec.Ticks.size(); ++i) appendTick(into, big.rec, next++);
    return big.look;
  };
  o.refresh();
  for (auto _ : state) {
    o.refresh();
    o.draw();
  }
  state.counters["ticks"] = static_cast<double>(next);
}
BENCHMARK(BM_FollowOverview)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A frame of the replay: twenty recorded ticks a frame.
void BM_ReplayOverview(benchmark::State& state) {
  const bigRound& big = minuteRound();
  term::MemoryScreen scr(width, height);
  ui::overview o(scr, false, "Třída 4.B", {"192.168.1.10"});
  std::int64_t now = 0;
  server::Look end = big.look;
  end.Phase = proto::phase::End;
  o.watch = [&](server::Recording& into) {
    if (into.Round != big.rec.Round) into = big.rec;
    return end;
  };
  o.millis = [&now] { return now; };
  o.refresh();
  o.key({term::Event::Kind::Key, term::Key::Rune, U'p'});
  for (auto _ : state) {
    now += 100;
    o.draw();
  }
}
BENCHMARK(BM_ReplayOverview)->Iterations(55)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
