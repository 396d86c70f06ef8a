// Bot players: each one is a real client that walks towards the nearest player outside its
// group. Used by tmavina-bot to fill a room, and by tests and the load benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/client.h"

namespace tmavina::bot {

struct Options {
  std::string Addr = "127.0.0.1";
  int Count = 1;
  std::string Prefix = "Bot";
  std::string Animal;    // empty: every bot another one, in the order of the table
  bool Version = false;  // print the version and end
};

// The command line: options, or the status to exit with and what to print on standard output
// (help) or standard error (a mistake).
struct Parsed {
  std::optional<Options> Opts;
  int Status = 0;
  std::string Out;
  std::string Err;
};
Parsed ParseArgs(int argc, char* const argv[]);
// The same from the arguments after the program's name.
Parsed ParseArgs(const std::vector<std::string>& args);
std::string Usage();

// Where one bot goes next. Keeps its planned path between calls.
class Brain {
 public:
  // The direction key to press now, or empty to stand still.
  std::string Next(const client::View& c, client::Time now);

 private:
  struct Cell {
    std::int64_t X = 0, Y = 0;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> path;  // from where the bot stood when it planned, to the goal
  client::Time planned{};
  // Search scratch, kept between plans to spare allocations.
  std::vector<std::int32_t> from;
  std::vector<char> goal;
  std::vector<std::int32_t> queue;

  void plan(const client::View& c, const proto::Position& me, client::Time now);
};

// Nearest-rank median and 99th percentile; zeros for no samples.
struct Spread {
  double Median = 0;
  double P99 = 0;
  std::int64_t Count = 0;  // samples
};
Spread Percentiles(std::vector<double> v);

// Tick gaps of a whole run in 0.1 ms bins, so that a long run keeps a fixed size.
class Histogram {
 public:
  void Add(double ms);
  // Nearest-rank, to the bin's upper edge; gaps beyond the last bin count as its edge.
  Spread Get() const;
  std::int64_t Count() const { return count; }

 private:
  static constexpr double binMs = 0.1;
  std::vector<std::int64_t> bins = std::vector<std::int64_t>(50000, 0);
  std::int64_t count = 0;
};

// Totals of a fleet, and the tick gaps (ms) since the previous snapshot or since the start.
struct Report {
  std::int64_t Ticks = 0;
  Spread Gap;
  std::int64_t Steps = 0;
  std::int64_t Meetings = 0;
  std::int64_t Ends = 0;
  std::int64_t Lost = 0;
};
// One line, as tmavina-bot prints it every second.
std::string Line(const Report& r);

class Fleet {
 public:
  // clock paces the bots' steps; null: the steady clock.
  explicit Fleet(Options opts, std::shared_ptr<client::Clock> clock = nullptr);
  ~Fleet();

  // Dials every bot one after another; a Czech message for the first one that cannot connect.
  std::optional<std::string> Connect();
  // One beat: every bot that is still connected decides and presses its key.
  void Drive();
  // Totals so far; the gaps since the previous Snapshot.
  Report Snapshot();
  // Totals with the gaps of the whole run.
  Report Total();
  // Counts and gaps since the previous Mark (or the start); starts a new period.
  Report Mark();
  bool AllLost();
  // The bots' clients, for tests.
  std::vector<client::Client*> Clients();

 private:
  struct Bot;
  Options opts;
  std::shared_ptr<client::Clock> clock;
  std::vector<std::unique_ptr<Bot>> bots;

  std::mutex mu;  // guards everything below
  std::set<std::int64_t> ours;
  std::int64_t ticks = 0;
  std::int64_t meetings = 0;
  std::vector<double> window;
  Histogram all;
  Histogram period;
  Report base;  // totals at the last Mark

  void watch(Bot& b, const proto::Msg& m);
  Report totals();
};

}  // namespace tmavina::bot
