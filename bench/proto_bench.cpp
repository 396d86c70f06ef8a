// Decoding the lines a client reads twenty times a second: a "tick" of a room of n players,
// through the JSON tree and in one pass.
#include <benchmark/benchmark.h>

#include <random>

#include "proto/proto.h"

namespace {

using namespace tmavina;

// A tick as a running round sends it: every player placed, a quarter of them digging.
std::string tickLine(std::int64_t n) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  proto::Msg m{.T = proto::kind::Tick};
  for (std::int64_t i = 1; i <= n; ++i) {
    m.Pos.push_back({.ID = i,
                     .X = static_cast<std::int64_t>(rng() % 240),
                     .Y = static_cast<std::int64_t>(rng() % 120),
                     .Group = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(i)),
                     .Score = static_cast<std::int64_t>(rng() % 30),
                     .Online = rng() % 10 != 0,
                     .Seq = static_cast<std::int64_t>(rng() % 3000)});
    if (i % 4 == 0) {
      m.Ch.push_back({static_cast<std::int64_t>(rng() % 240),
                      static_cast<std::int64_t>(rng() % 120), proto::Open});
    }
  }
  return proto::Encode(m);
}

template <std::optional<proto::Msg> (*decode)(std::string_view)>
void BM_DecodeTick(benchmark::State& state) {
  const std::string line = tickLine(state.range(0));
  for (auto _ : state) {
    auto m = decode(line);
    if (!m || m->Pos.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("bad decode");
    benchmark::DoNotOptimize(m);
  }
  state.counters["line_bytes"] = static_cast<double>(line.size() + 1);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_DecodeTick<proto::DecodeTree>)
    ->Name("DecodeTick/tree")
    ->Arg(32)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTick<proto::Decode>)
    ->Name("DecodeTick/flat")
    ->Arg(32)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
