// The game state of one room and its rules: players, the phase, the world, steps, meetings and
// the end of a round. Free of sockets, threads and locks: it pushes lines to connections
// through the Conn interface and asks the world around it through Hooks; Server wraps it with its
// lock and its connections, puts its greeting limits at the door and its recorder for the
// overview among the tick's observers. Tests drive it through the same operations and set scenes
// up through tests/support/arena.h. Internal to the server: only the server's own units and its
// tests, benchmarks and fuzz target include it, so its functions, members and constants are
// lower-case; Server is the room's public face.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/world.h"
#include "proto/proto.h"
#include "server/conn.h"
#include "server/record.h"

namespace tmavina::server {

using Clock = std::chrono::steady_clock;

// The phase of the room.
using proto::Phase;

// Pairs (i, j), i < j, of the points at most reach apart, in the order (i, j) of a loop over
// all pairs: by buckets of reach × reach cells, so a big room is not compared pair by pair.
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
Pairs closePairs(const std::vector<game::Point>& at, std::int64_t reach);
// The same by comparing every pair.
Pairs closePairsAll(const std::vector<game::Point>& at, std::int64_t reach);

// A player's step waiting for the next tick: its direction and its sequence number.
struct QueuedStep {
  const proto::Dir* d = nullptr;
  std::int64_t seq = 0;
};

struct Player : proto::PlayerInfo {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::deque<QueuedStep> steps;  // oldest first
  std::int64_t seq = 0;          // reported to clients as "q"
  std::int64_t got = 0;          // last "seq" received
  bool inGame = false;           // placed on the current map
};

// The next tick after prev; when now has already passed it, the first one after now, so a late
// tick is skipped rather than made up in a burst.
Clock::time_point nextTick(Clock::time_point prev, Clock::time_point now, Clock::duration period);

// The wall clock in nanoseconds: a different world every round.
std::int64_t clockSeed();

class State;

// Told of each round as it starts and of each tick as it is played, before the tick's changes go
// out; it reads the room and must not change it. The guide's overview records the round so.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void started(const State& st) = 0;
  virtual void ticked(const State& st) = 0;
};

// What the rules ask of the world around them. Any of them may be left null: the log goes
// nowhere, the clock is the steady clock, seeds come from the wall clock, every greeting is
// taken and meetings are found pair by pair in a small room, by buckets in a big one.
struct Hooks {
  std::function<void(const std::string&)> log;
  std::function<Clock::time_point()> now;
  // Where each round's world seed comes from.
  std::function<std::int64_t()> seeds;
  // Asked before a greeting from c is taken, with whether it would make a new player. The
  // server puts its greeting limits here.
  std::function<bool(const Conn& c, bool creates)> admit;
  // How meet finds the players close enough; tests compare the ways.
  std::function<Pairs(const std::vector<game::Point>&, std::int64_t)> findPairs;
};

class State {
 public:
  static constexpr std::size_t maxSteps = 16;
  static constexpr int stepsPerTick = 2;
  static constexpr std::int64_t meetDistance = 6;

  State(std::string room, std::string token, Hooks hooks = {});
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Who is told of every round and tick from the next round on; null: nobody.
  void observe(Observer* o) { observer = o; }

  // One decoded line from c; false when c is to be closed (a greeting refused).
  bool handle(const std::shared_ptr<Conn>& c, const proto::Msg& m);
  // A step from c, as handle takes a "step" line; d is null for a direction there is none of.
  void step(const Conn& c, const proto::Dir* d, std::int64_t seq);
  // c has stopped reading.
  void leave(const Conn& c);
  // Lets go of every connection, so that none outlives the sockets behind it.
  void dropConnections() {
    clients.clear();
    order.clear();
  }

  // A new round, on a world from the next seed.
  void start();
  void start(std::int64_t seed);

  // One beat of the room's clock: a tick played in a running round, nothing in another phase.
  void tick();
  // One tick of a running round.
  void playTick();

  void broadcast(const proto::Msg& m);
  static Line encode(const proto::Msg& m);

  const std::string& roomName() const { return room; }
  Phase phase() const { return phase_; }
  // Everybody who greeted and has not been dropped by a round's start, by ID.
  const std::map<std::int64_t, Player>& players() const { return players_; }
  // Online players' connections by ID.
  const std::map<std::int64_t, std::shared_ptr<Conn>>& connections() const { return clients; }
  std::int64_t hostID() const { return host; }
  // The map of the current or last round; none before the first.
  const std::optional<game::World>& world() const { return world_; }
  // The cells changed since the last tick went out.
  const std::vector<proto::Change>& changes() const { return changes_; }
  // The meetings of the current or last round, in order, and the pairs that met.
  const std::vector<proto::Meet>& meets() const { return meets_; }
  const std::set<std::pair<std::int64_t, std::int64_t>>& met() const { return met_; }
  std::uint64_t ticks() const { return beats; }      // beats so far, whatever the phase
  std::uint64_t rounds() const { return started_; }  // rounds started so far

  proto::Msg startMsg() const;
  std::vector<proto::PlayerInfo> infos() const;
  std::vector<proto::Position> positions() const;
  std::int64_t online() const;
  // The room for the guide's overview, without the recording.
  Look look() const;

 private:
  friend struct Stage;  // tests set scenes up (tests/support/arena.h)

  const std::string room;
  const std::string token;  // empty: nobody can become host
  Hooks hooks;
  Observer* observer = nullptr;

  std::map<std::int64_t, Player> players_;
  std::map<std::int64_t, std::shared_ptr<Conn>> clients;
  // The same connections in the same order, side by side, for the lines that go to all of them:
  // a tick walks them with the cache cold. Kept with clients.
  std::vector<Conn*> order;
  std::int64_t nextID = 0;
  std::int64_t host = 0;
  Phase phase_ = Phase::Lobby;
  std::optional<game::World> world_;
  Clock::time_point startedAt;
  std::vector<proto::Change> changes_;
  std::vector<proto::Meet> meets_;
  std::set<std::pair<std::int64_t, std::int64_t>> met_;
  // The round's "end" line as everybody got it, for players who greet after it; null until
  // the round ends.
  Line ended;
  std::int64_t endSeconds = 0;  // how long the last round took, once it has ended
  std::uint64_t started_ = 0;
  std::uint64_t beats = 0;
  // What every tick fills again, kept with their room from tick to tick.
  std::vector<proto::Position> tickPos;
  std::vector<Player*> inRound;
  std::vector<game::Point> inRoundAt;

  bool join(const std::shared_ptr<Conn>& c, const proto::Msg& m);
  void place(Player& p);
  void move(Player& p, const proto::Dir& d);
  void dig(std::int64_t x, std::int64_t y);
  void meet();
  void send(Conn& c, const proto::Msg& m);
  void sendTo(std::int64_t id, const proto::Msg& m);
  void broadcast(const Line& line);
  void broadcastLobby();
  void connectionsChanged();
  void fillPositions(std::vector<proto::Position>& out) const;
  std::int64_t elapsed() const;  // whole seconds since the round started
};

}  // namespace tmavina::server
