// Making the map of a round, at the largest and the smallest size.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
