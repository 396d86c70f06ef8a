// Making the map of a round, at the largest and the smallest size.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/world.h"

namespace {

void BM_WorldNew(benchmark::State& state) {
  const std::int64_t w = state.range(0), h = state.range(1);
  std::int64_t seed = 1;
  for (auto _ : state) {
    auto world = tmavina::game::World::New(w, h, seed++);
    benchmark::DoNotOptimize(world.Cells.data());
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_WorldNew)->Args({240, 120})->Args({109, 54})->Unit(benchmark::kMicrosecond);

// Placing a full room, as a round start does: every spawn looks for the largest open region.
void BM_Spawn(benchmark::State& state) {
  const auto players = static_cast<int>(state.range(0));
  auto [w, h] = tmavina::game::SizeFor(players);
  std::int64_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = tmavina::game::World::New(w, h, seed++);
    std::vector<tmavina::game::Point> taken;
    state.ResumeTiming();
    for (int i = 0; i < players; ++i) taken.push_back(world.Spawn(taken));
    benchmark::DoNotOptimize(taken.data());
  }
  state.SetLabel(std::to_string(players) + " players");
}
BENCHMARK(BM_Spawn)->Arg(2)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
