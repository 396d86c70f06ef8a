// One tick of a full room, and the "start" line of the largest map.
#include <benchmark/benchmark.h>

#include "server/outbox.h"
#include "server/recorder.h"
#include "server/state.h"
#include "tests/support/arena.h"

namespace {

using namespace tmavina;
using server::State;

// Queues like a real connection and drains at once, as an idle writer would.
class Sink : public server::Conn {
 public:
  std::size_t bytes = 0;
  void push(const server::Line& line) override {
    out.push(line);
    batch.clear();
    out.take(batch);
    bytes = batch.back()->size();
    const std::size_t n = batch.size();
    batch.clear();
    out.take(batch, n);
  }
  std::string remote() const override { return "192.0.2.1:1"; }

 private:
  server::Outbox out;
  std::vector<server::Line> batch;
};

// n online players on the map for n, eight cells apart so that nobody meets, on soil.
void fill(State& st, std::vector<std::shared_ptr<Sink>>& sinks, std::int64_t n) {
  // Every player greets from the same address here, and the room has no greeting limits.
  auto [w, h] = game::SizeFor(n);
  support::Arena(st, w, h, proto::Soil);
  const std::int64_t cols = (w - 8) / 8;
  for (std::int64_t i = 0; i < n; ++i) {
    auto c = std::make_shared<Sink>();
    st.handle(c, {.T = proto::kind::Hello, .Name = "Hráč " + std::to_string(i)});
    support::Place(st, c->id, 4 + 8 * (i % cols), 4 + 8 * (i / cols));
    sinks.push_back(c);
  }
  support::ForgetChanges(st);
}

void BM_Step(benchmark::State& state) {
  const bool recorded = state.range(1) != 0;
  State st("Třída", "");
  // Recorded as the guide's overview has it: every tick kept, and taken out every other tick.
  server::Recorder recorder;
  if (recorded) st.observe(&recorder);
  server::Recording rec;
  if (recorded) st.start(1);
  std::vector<std::shared_ptr<Sink>> sinks;
  fill(st, sinks, state.range(0));
  const auto cells = st.world()->Cells;
  std::vector<std::pair<std::int64_t, std::int64_t>> home;
  for (const auto& [id, p] : st.players()) home.emplace_back(p.x, p.y);
  const proto::Dir* right = proto::DirByKey("r");
  std::int64_t seq = 0;
  for (auto _ : state) {
    // Back to the start (a memcpy of the map), so every step digs fresh soil.
    support::SetCells(st, cells);
    std::size_t i = 0;
    ++seq;
    for (std::int64_t id = 1; id <= state.range(0); ++id) {
      auto [x, y] = home[i++];
      server::Player& p = support::Place(st, id, x, y);
      p.got = seq;
      p.steps.push_back({right, seq});
    }
    st.playTick();
    if (recorded && seq % 2 == 0) recorder.take(rec);
  }
  if (!st.meets().empty() || st.phase() != server::Phase::Game) state.SkipWithError("players met");
  state.counters["tick_bytes"] = static_cast<double>(sinks.front()->bytes);
  if (recorded) {
    recorder.take(rec);
    // What ten minutes of ticks take: the positions and the ticks' ends grow with every tick.
    // Cells are kept as they change, and in a real round each one changes at most once, so the
    // whole map is their bound (here every step digs again, which no round does).
    const double perTick = static_cast<double>(rec.XY.size() * sizeof(std::int16_t) +
                                               rec.Ticks.size() * sizeof(server::Recording::Tick)) /
                           static_cast<double>(rec.Ticks.size());
    const double cells = static_cast<double>(st.world()->W * st.world()->H);
    state.counters["rec_MB_10min"] =
        (perTick * 20 * 600 + cells * sizeof(proto::Change) + cells) / 1e6;
  }
}
BENCHMARK(BM_Step)
    ->ArgsProduct({{32, 256, 512}, {0, 1}})
    ->ArgNames({"players", "recorded"})
    ->Unit(benchmark::kMicrosecond);

proto::Msg fullStart() {
  State st("Třída", "");
  for (int i = 0; i < 32; ++i) {
    st.handle(std::make_shared<Sink>(),
              {.T = proto::kind::Hello, .Name = "Hráč " + std::to_string(i)});
  }
  st.start(1);
  return st.startMsg();
}

void BM_EncodeStart(benchmark::State& state) {
  const proto::Msg m = fullStart();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string line = proto::Encode(m);
    size = line.size() + 1;
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["line_bytes"] = static_cast<double>(size);
  state.SetLabel(std::to_string(m.W) + "x" + std::to_string(m.H) + ", 32 players");
}
BENCHMARK(BM_EncodeStart)->Unit(benchmark::kMicrosecond);

void BM_DecodeStart(benchmark::State& state) {
  const std::string line = proto::Encode(fullStart());
  for (auto _ : state) {
    auto m = proto::Decode(line);
    if (!m || m->Cells.size() != 240u * 120u) state.SkipWithError("bad decode");
    benchmark::DoNotOptimize(m);
  }
  state.counters["line_bytes"] = static_cast<double>(line.size() + 1);
}
BENCHMARK(BM_DecodeStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
