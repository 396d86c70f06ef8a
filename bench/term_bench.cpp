// Bytes the ncurses backend sends to a 200x60 xterm-256color: a whole frame, the same frame
// again (nothing should go out) and a frame where one short status text changed.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "term/curses_screen.h"

namespace {

using tmavina::term::Palette;
using tmavina::term::Rgb;
using tmavina::term::Screen;
using tmavina::term::Style;

constexpr int kWidth = 200, kHeight = 60;
constexpr std::string_view kMark = "\x02<konec>\x02";

// A pseudo-terminal whose master side is read all the time, so that a large frame never blocks
// the writer; a marker written after a frame tells where its bytes end.
class Terminal {
 public:
  Terminal() {
    winsize ws{};
    ws.ws_col = kWidth;
    ws.ws_row = kHeight;
    openpty(&master_, &slave_, nullptr, nullptr, &ws);
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    reader_ = std::thread([this] { Read(); });
  }
  ~Terminal() {
    stop_ = true;
    reader_.join();
    std::fclose(out_);
    std::fclose(in_);
    close(slave_);
    close(master_);
  }
  tmavina::term::TerminalOptions Options() const { return {out_, in_, "xterm-256color"}; }

  // Bytes written since the last call.
  std::size_t Written() {
    std::fflush(out_);
    std::unique_lock lock(mu_);
    marks_sent_++;
    if (write(slave_, kMark.data(), kMark.size()) < 0) return 0;
    seen_.wait(lock, [this] { return marks_seen_ == marks_sent_; });
    const std::size_t n = bytes_;
    bytes_ = 0;
    return n;
  }

 private:
  void Read() {
    std::string tail;
    char buf[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(mu_);
      for (ssize_t i = 0; i < n; ++i) {
        tail.push_back(buf[i]);
        if (tail.size() > kMark.size()) tail.erase(0, 1);
        if (tail == kMark) {
          bytes_ -= kMark.size() - 1;
          marks_seen_++;
          tail.clear();
          seen_.notify_all();
        } else {
          bytes_++;
        }
      }
    }
  }

  int master_ = -1, slave_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mu_;
  std::condition_variable seen_;
  std::size_t bytes_ = 0;
  int marks_sent_ = 0, marks_seen_ = 0;
};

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
  Terminal term;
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
