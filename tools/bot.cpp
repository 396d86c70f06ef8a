/*
 * Parses the command line, steers bots across the map and measures what their connections receive.
 * Connect fills the fleet, and Drive then asks the Brain of each live bot for a step, based on its
 * client's latest view. Messages come the other way: the clients' threads call watch, which
 * updates counters and tick gaps under mu. Snapshot reports the gaps since the last Snapshot, Mark
 * those since the last Mark, and Total those of the whole run.
 */
#include "tools/bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "net/reason.h"
#include "options/options.h"

namespace tmavina::bot {

namespace {

using namespace std::chrono_literals;

// How close a plan has to bring the bot; the server joins groups at 6 cells.
constexpr std::int64_t goalReach = 4;
// Strangers move, so even a path that is still being followed is searched anew after this long.
constexpr auto replanEvery = 500ms;
constexpr int countMax = 1000;

std::string animalKeys() {
  std::string s;
  for (const proto::Animal& a : proto::Animals) {
    if (!s.empty()) s += ", ";
    s += a.Key;
  }
  return s;
}

}  // namespace

namespace {

// The options of tmavina-bot, written into o.
options::OptionSet optionSet(Options& o) {
  options::OptionSet set(
      "tmavina-bot [volby]\n"
      "Připojí boty, kteří hledají ostatní hráče, a každou sekundu vypíše, co naměřili.");
  set.Text("adresa", &o.Addr, "adresa serveru, případně s portem", "ADRESA");
  set.Int("pocet", &o.Count, "kolik botů připojit, 1 až " + std::to_string(countMax), "N");
  set.Text("jmeno", &o.Prefix, "začátek jmen botů, za ním pořadové číslo", "PŘEDPONA");
  set.Text("zvire", &o.Animal, "zvíře všech botů: " + animalKeys() + " (výchozí: každý bot jiné)",
           "KLÍČ");
  options::VersionOption(set, &o.Version);
  return set;
}

}  // namespace

std::string Usage() {
  Options o;
  return optionSet(o).Usage() +
         "Skončí po Ctrl+C. Signál USR1 vypíše úsek od minulého USR1 (pro měření zátěže).\n";
}

Parsed ParseArgs(int argc, char* const argv[]) {
  return ParseArgs(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

// Opts is set only when every check passes; help and version end with status 0, mistakes with 2.
// Version is handled before the values are checked, so it works even beside a count out of range.
Parsed ParseArgs(const std::vector<std::string>& args) {
  auto fail = [](const std::string& why) {
    return Parsed{.Status = 2, .Err = "tmavina-bot: " + why + "\n" + Usage()};
  };
  Options o;
  auto r = optionSet(o).Parse(args);
  options::NoArguments(r);
  if (r.outcome == options::OptionSet::Outcome::Help) return Parsed{.Status = 0, .Out = Usage()};
  if (r.outcome == options::OptionSet::Outcome::Error) return fail(r.error);
  if (o.Version) return Parsed{.Status = 0, .Out = options::VersionLine()};
  if (o.Addr.empty()) return fail("adresa nesmí být prázdná");
  if (o.Count < 1 || o.Count > countMax) {
    return fail("počet botů musí být od 1 do " + std::to_string(countMax) + ", ne " +
                std::to_string(o.Count));
  }
  if (proto::AnimalByKey(o.Animal).Key != o.Animal && !o.Animal.empty()) {
    return fail("neznámé zvíře „" + o.Animal + "“; lze: " + animalKeys());
  }
  return Parsed{.Opts = o};
}

// ---- walking ----

std::string Brain::Next(const client::View& c, client::Time now) {
  auto me = c.Me();
  if (!me || c.Phase != client::Phase::Game || c.W < 1) {
    path.clear();
    return "";
  }
  Cell here{me->X, me->Y};
  // The bot may be seen on the same cell for several beats, so its place on the path is looked up
  // instead of counting steps. On the path (2,3), (3,3), (4,3) a bot at (3,3) gets the key with DX
  // 1 and DY 0.
  auto on = std::find(path.begin(), path.end(), here);
  if (on == path.end() || on + 1 == path.end() || now - planned >= replanEvery) {
    plan(c, *me, now);
    // plan has rebuilt the path, so the old iterator is no longer valid. With fewer than two cells
    // there is no next cell to read, and the bot stands still.
    on = path.begin();
    if (path.size() < 2) return "";
  }
  Cell to = *(on + 1);
  for (const proto::Dir& d : proto::Dirs) {
    if (here.X + d.DX == to.X && here.Y + d.DY == to.Y) return std::string(d.Key);
  }
  path.clear();
  return "";
}

// Breadth-first search over everything but rock, to the first cell near a stranger; when no
// such cell can be reached, to the reachable cell nearest to the nearest stranger.
void Brain::plan(const client::View& c, const proto::Position& me, client::Time now) {
  // An early return leaves the path empty, which makes Next plan again on its next call, whatever
  // the time.
  path.clear();
  planned = now;
  const std::int64_t w = c.W, h = c.H;
  if (me.X < 0 || me.X >= w || me.Y < 0 || me.Y >= h) return;
  // Only strangers on the map can be walked to; a server's word about any other place is not
  // worth the overflow it would cost below.
  std::vector<Cell> strangers;
  for (const auto& [id, p] : c.Pos) {
    if (p.Online && p.Group != me.Group && p.X >= 0 && p.X < w && p.Y >= 0 && p.Y < h)
      strangers.push_back({p.X, p.Y});
  }
  if (strangers.empty()) return;

  // Squared distances: whole numbers, and cheaper than square roots in the inner loop.
  auto dist2 = [](Cell a, Cell b) { return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y); };
  const std::int64_t reach = goalReach;
  const Cell start{me.X, me.Y};
  Cell target = strangers[0];
  for (const Cell& s : strangers) {
    if (dist2(s, start) < dist2(target, start)) target = s;
  }
  if (dist2(target, start) <= reach * reach) return;

  // Goal cells: within reach of some stranger.
  goal.assign(static_cast<std::size_t>(w * h), 0);
  for (const Cell& s : strangers) {
    // The square around the stranger is clipped to the map to keep the index valid. The distance
    // test then trims its corners: 4 straight across (16) is in, 3 by 3 (18) is not.
    for (std::int64_t y = std::max<std::int64_t>(s.Y - reach, 0); y <= std::min(s.Y + reach, h - 1);
         ++y) {
      for (std::int64_t x = std::max<std::int64_t>(s.X - reach, 0);
           x <= std::min(s.X + reach, w - 1); ++x) {
        if (dist2({x, y}, s) <= reach * reach) goal[x + y * w] = 1;
      }
    }
  }

  // -1 marks a cell not reached yet; other values name the cell it was reached from. The start
  // names itself, so it is not entered again.
  from.assign(static_cast<std::size_t>(w * h), -1);
  queue.clear();
  const auto first = static_cast<std::int32_t>(start.X + start.Y * w);
  from[first] = first;
  queue.push_back(first);
  std::int32_t end = -1, fallback = first;
  std::int64_t fallbackD = dist2(target, start);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    std::int32_t i = queue[head];
    Cell here{i % w, i / w};
    // Cells leave the queue in order of steps from the start, so the first goal cell met is one
    // with the shortest walk.
    if (goal[i]) {
      end = i;
      break;
    }
    if (std::int64_t d = dist2(target, here); d < fallbackD) {
      fallbackD = d;
      fallback = i;
    }
    for (const proto::Dir& dir : proto::Dirs) {
      std::int64_t nx = here.X + dir.DX, ny = here.Y + dir.DY;
      // This is the one check before j is used as an index, so At has to answer Rock for cells off
      // the map.
      if (c.At(nx, ny) == proto::Rock) continue;
      auto j = static_cast<std::int32_t>(nx + ny * w);
      if (from[j] != -1) continue;
      from[j] = i;
      queue.push_back(j);
    }
  }
  if (end == -1) end = fallback;
  // Walks back from the end, so the start goes in last and the reversal puts it first, where Next
  // expects it. If the fallback is the start itself, the path has one cell and the bot waits.
  for (std::int32_t i = end; i != first; i = from[i]) path.push_back({i % w, i / w});
  path.push_back(start);
  std::reverse(path.begin(), path.end());
}

// ---- measuring ----

Spread Percentiles(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // Ranks count from 1: of 4 samples the median is the 2nd and the 99th percentile the 4th (3.96
  // rounded up).
  auto rank = [&](double p) {
    auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::max<std::size_t>(k, 1) - 1];
  };
  return {rank(0.5), rank(0.99), static_cast<std::int64_t>(v.size())};
}

void Histogram::Add(double ms) {
  // Bin k takes gaps above (k - 1) * 0.1 and up to k * 0.1 ms: 50.03 goes to bin 501 and reads
  // back as 50.1. Gaps past 4999.9 ms share the last bin.
  auto k = static_cast<std::size_t>(std::max(0.0, std::ceil(ms / binMs)));
  ++bins[std::min(k, bins.size() - 1)];
  ++count;
}

Spread Histogram::Get() const {
  if (count == 0) return {};
  auto rank = [&](double p) {
    auto want = std::max<std::int64_t>(
        static_cast<std::int64_t>(std::ceil(p * static_cast<double>(count))), 1);
    std::int64_t seen = 0;
    for (std::size_t k = 0; k < bins.size(); ++k) {
      seen += bins[k];
      if (seen >= want) return static_cast<double>(k) * binMs;
    }
    return static_cast<double>(bins.size() - 1) * binMs;
  };
  return {rank(0.5), rank(0.99), count};
}

std::string Line(const Report& r) {
  // Without ticks in the period (lobby, end of a round) there is no gap to speak of.
  char gap[64] = "–";
  if (r.Gap.Count > 0) {
    std::snprintf(gap, sizeof gap, "medián %.1f ms, p99 %.1f ms", r.Gap.Median, r.Gap.P99);
  }
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "ticky %lld · mezera mezi ticky %s · kroky %lld · setkání %lld · konce kol %lld · "
                "ztracená spojení %lld",
                static_cast<long long>(r.Ticks), gap, static_cast<long long>(r.Steps),
                static_cast<long long>(r.Meetings), static_cast<long long>(r.Ends),
                static_cast<long long>(r.Lost));
  return buf;
}

// ---- the fleet ----

struct Fleet::Bot {
  std::string name;
  std::string animal;
  int number = 0;  // the n of its name
  std::unique_ptr<client::Client> c;
  Brain brain;
  bool lost = false;
  // Under the fleet's mu:
  std::int64_t id = 0;
  std::int64_t ends = 0;
  std::optional<std::chrono::steady_clock::time_point> lastTick;
};

Fleet::Fleet(Options o, std::shared_ptr<client::Clock> clk)
    : opts(std::move(o)), clock(clk ? std::move(clk) : client::SteadyClock()) {}

// bots is declared before mu and the counters, so without the explicit clear those would be
// destroyed first, while client threads could still be in watch.
Fleet::~Fleet() {
  // The clients' threads call back into the fleet: stop them first.
  bots.clear();
}

// Works in rounds: numbers holds the bots still to dial, and refused ones go back into it, keeping
// their name and animal because both follow from the number. Returns nothing once a round ends
// with no refusal; a failed dial ends the whole attempt.
std::optional<std::string> Fleet::Connect() {
  std::vector<int> numbers;
  for (int n = 1; n <= opts.Count; ++n) numbers.push_back(n);
  for (int attempt = 0;; ++attempt) {
    const std::size_t first = bots.size();
    for (int n : numbers) {
      auto b = std::make_unique<Bot>();
      b->name = opts.Prefix + std::to_string(n);
      b->animal = !opts.Animal.empty()
                      ? opts.Animal
                      : std::string(proto::Animals[(n - 1) % proto::Animals.size()].Key);
      // The callback keeps this address, which stays the same when the unique_ptr moves into bots
      // or bots grows. c is stored only after Dial returns, so watch must not use it.
      Bot* bp = b.get();
      auto [c, err] = client::Dial(
          opts.Addr, b->name, b->animal, "",
          {.Clock = clock, .Applied = [this, bp](const proto::Msg& m) { watch(*bp, m); }});
      if (err) {
        return "Nelze se připojit k serveru " + opts.Addr + " (" + net::Reason(err) + ").";
      }
      b->number = n;
      b->c = std::move(c);
      bots.push_back(std::move(b));
    }
    // A room takes a burst of greetings from one address and then a few a second: bots whose
    // greeting was refused (closed without a welcome) try again a little later. A server that
    // says nothing either way within a second keeps its bots.
    numbers.clear();
    // The wait ends early once each bot of this round has an ID or an error; first skips the bots
    // kept from earlier rounds.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (bool open = true; open && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      open = false;
      for (std::size_t i = first; i < bots.size(); ++i) {
        auto v = bots[i]->c->Latest();
        open = open || (v->ID == 0 && !v->Err);
      }
    }
    // Refused means an error without an ID. A bot that was welcomed and then cut off stays and is
    // counted as lost. Earlier rounds are looked at too, so a bot that was silent then can still
    // be retried.
    std::erase_if(bots, [&](const std::unique_ptr<Bot>& b) {
      auto v = b->c->Latest();
      if (v->ID != 0 || !v->Err) return false;
      numbers.push_back(b->number);
      return true;
    });
    if (numbers.empty()) return std::nullopt;
    if (attempt == 100) return "Server " + opts.Addr + " odmítá další boty.";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void Fleet::watch(Bot& b, const proto::Msg& m) {
  // Taken before the lock, so that waiting for mu does not stretch the gap.
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu);
  if (m.T == proto::kind::Welcome) {
    b.id = m.ID;
    ours.insert(m.ID);
  } else if (m.T == proto::kind::Tick) {
    // Counts what each bot hears: ten bots hearing one tick add ten.
    ++ticks;
    if (b.lastTick) {
      double gap = std::chrono::duration<double, std::milli>(now - *b.lastTick).count();
      // The gap goes to three places with different lifetimes: window is emptied by Snapshot, all
      // is kept for the run, and period is cleared by Mark.
      window.push_back(gap);
      all.Add(gap);
      period.Add(gap);
    }
    b.lastTick = now;
  } else if (m.T == proto::kind::Start || m.T == proto::kind::End) {
    // Between rounds no ticks run; a gap across that pause is not a tick gap.
    b.lastTick.reset();
    if (m.T == proto::kind::End) ++b.ends;
  } else if (m.T == proto::kind::Met) {
    // Every bot hears every meeting; count each once, by its bot with the smaller ID.
    for (const proto::Meet& meet : m.Meets) {
      // 0 stands for a meeting without this bot. When our bots 3 and 7 meet, only 3 counts it;
      // when 3 meets an outsider, 3 counts it whatever the other ID.
      std::int64_t other = meet.A == b.id ? meet.B : meet.B == b.id ? meet.A : 0;
      if (other == 0) continue;
      if (!ours.contains(other) || b.id < other) ++meetings;
    }
  }
}

void Fleet::Drive() {
  client::Time now = clock->Now();
  for (auto& b : bots) {
    if (b->lost) continue;
    auto v = b->c->Latest();
    if (v->Err) {
      b->lost = true;
      continue;
    }
    if (const proto::Dir* d = proto::DirByKey(b->brain.Next(*v, now))) b->c->Move(*d);
  }
}

// Clients are asked before mu is taken, so these calls do not run under the lock that watch needs.
// mu is not recursive, so callers must not hold it either.
Report Fleet::totals() {
  Report r;
  for (auto& b : bots) {
    r.Steps += b->c->StepsSent();
    if (b->c->Latest()->Err) ++r.Lost;
  }
  std::lock_guard lock(mu);
  r.Ticks = ticks;
  r.Meetings = meetings;
  for (auto& b : bots) r.Ends = std::max(r.Ends, b->ends);  // every bot hears every end
  return r;
}

Report Fleet::Snapshot() {
  Report r = totals();
  std::vector<double> w;
  {
    std::lock_guard lock(mu);
    // Taken out under the lock but sorted after it, so client threads are not held up by the sort.
    w.swap(window);
  }
  r.Gap = Percentiles(std::move(w));
  return r;
}

Report Fleet::Total() {
  Report r = totals();
  std::lock_guard lock(mu);
  r.Gap = all.Get();
  return r;
}

// Counts are differences from base: 1200 ticks at the last Mark and 1500 now give 300. base may be
// replaced only after the subtraction.
Report Fleet::Mark() {
  Report now = totals();
  std::lock_guard lock(mu);
  Report r{.Ticks = now.Ticks - base.Ticks,
           .Gap = period.Get(),
           .Steps = now.Steps - base.Steps,
           .Meetings = now.Meetings - base.Meetings,
           .Ends = now.Ends - base.Ends,
           .Lost = now.Lost - base.Lost};
  period = Histogram();
  base = now;
  return r;
}

// Also true for a fleet without bots.
bool Fleet::AllLost() {
  for (auto& b : bots) {
    if (!b->c->Latest()->Err) return false;
  }
  return true;
}

// The fleet keeps ownership: a pointer is valid until the fleet is destroyed or Connect drops that
// bot.
std::vector<client::Client*> Fleet::Clients() {
  std::vector<client::Client*> out;
  for (auto& b : bots) out.push_back(b->c.get());
  return out;
}

}  // namespace tmavina::bot
