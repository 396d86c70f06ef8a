// Bytes the terminal backend sends to a 200x60 xterm-256color: a whole frame, the same frame
// again (nothing should go out) and a frame where one short status text changed.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/pty.h"
#include "term/terminal.h"

namespace {

using tmavina::term::Palette;
using tmavina::term::Rgb;
using tmavina::term::Screen;
using tmavina::term::Style;

constexpr int kWidth = 200, kHeight = 60;

void Text(Screen& s, int x, int y, std::u32string_view t, Style st) {
  for (char32_t c : t) {
    s.Put(x, y, c, st);
    x += c == U'🐜' || c == U'💎' || c == U'🪱' ? 2 : 1;
  }
}

// Something like a round: a title, soil in a few shades with tunnels, animals and crystals in
// two-column cells, and a status line at the bottom.
void Frame(Screen& s, std::u32string_view status) {
  const Style title = Style{}.WithBold();
  const Style soil[] = {Style{}.Background(Rgb(0x5a3a1a)), Style{}.Background(Rgb(0x6b4423)),
                        Style{}.Background(Rgb(0x7a5230))};
  const Style tunnel = Style{Palette(8), Palette(0)};
  s.Clear();
  Text(s, 0, 0, U"tmavina — Třída 4.B — krystaly: 12 — hráči: Ema, Jonáš, Žofie", title);
  for (int y = 1; y < kHeight - 1; ++y) {
    for (int x = 0; x + 1 < kWidth; x += 2) {
      const unsigned h = static_cast<unsigned>(x * 7919 + y * 104729) % 97;
      if (h < 3) {
        s.Put(x, y, U'🐜', tunnel);
      } else if (h < 5) {
        s.Put(x, y, U'💎', tunnel);
      } else if (h < 40) {
        s.Put(x, y, U' ', tunnel);
        s.Put(x + 1, y, U' ', tunnel);
      } else {
        s.Put(x, y, U' ', soil[h % 3]);
        s.Put(x + 1, y, U' ', soil[h % 3]);
      }
    }
  }
  Text(s, 0, kHeight - 1, status, Style{Rgb(0xffd700), Palette(0)});
}

constexpr std::u32string_view kSearching = U"Hledám místnosti v síti.";

template <typename Step>
void Measure(benchmark::State& state, Step step) {
  tmavina::bench::Terminal term(kWidth, kHeight);
  auto [screen, err] = tmavina::term::OpenTerminal(term.Options());
  if (!screen) {
    state.SkipWithError(err.c_str());
    return;
  }
  Frame(*screen, kSearching);
  screen->Show();
  term.Written();
  std::size_t total = 0;
  std::int64_t i = 0;
  for (auto _ : state) {
    step(*screen, i++);
    total += term.Written();
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}

void BM_FullFrame(benchmark::State& state) {
  Measure(state, [](Screen& s, std::int64_t) {
    Frame(s, kSearching);
    s.Sync();
    s.Show();
  });
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

void BM_SameFrame(benchmark::State& state) {
  Measure(state, [](Screen& s, std::int64_t) {
    Frame(s, kSearching);
    s.Show();
  });
}
BENCHMARK(BM_SameFrame)->Unit(benchmark::kMicrosecond);

void BM_StatusChanged(benchmark::State& state) {
  Measure(state, [](Screen& s, std::int64_t i) {
    Frame(s, i % 2 ? kSearching : U"..");
    s.Show();
  });
}
BENCHMARK(BM_StatusChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
