// The game state of one room and its rules: players, the phase, the world, steps, meetings and
// the end of a round. Free of sockets, threads and locks: it pushes lines to connections
// through the Conn interface, Server wraps it with its lock, its connections and its greeting
// limits, and tests drive it directly on a world of their choosing. Internal to the server:
// only the server's own units and its tests, benchmarks and fuzz target include it, so its
// functions, members and constants are lower-case; Server is the room's public face.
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
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/world.h"
#include "proto/proto.h"
#include "server/record.h"

namespace tmavina::server {

// One encoded line with its line feed, shared by every queue it goes to.
using Line = std::shared_ptr<const std::string>;

using Clock = std::chrono::steady_clock;

// The phase of the room. On the wire it is one of the texts of proto::phase.
enum class Phase : std::uint8_t { Lobby, Game, End };
const char* wireName(Phase p);

// One accepted connection as the rules see it.
class Conn {
 public:
  virtual ~Conn() = default;
  std::int64_t id = 0;  // player ID once greeted
  // Queues a line without waiting; a connection that cannot take it is closed.
  virtual void push(const Line& line) = 0;
  // A "lobby" line: the whole lobby, so a newer one may replace one still waiting.
  virtual void pushLobby(const Line& line) { push(line); }
  // The peer's address and port, for the log.
  virtual std::string remote() const = 0;
};

// Pairs (i, j), i < j, of the points at most reach apart, in the order (i, j) of a loop over
// all pairs: by buckets of reach × reach cells, so a big room is not compared pair by pair.
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
Pairs closePairs(const std::vector<game::Point>& at, std::int64_t reach);
// The same by comparing every pair.
Pairs closePairsAll(const std::vector<game::Point>& at, std::int64_t reach);

struct Step {
  const proto::Dir* d = nullptr;
  std::int64_t seq = 0;
};

struct Player : proto::PlayerInfo {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::deque<Step> steps;  // oldest first
  std::int64_t seq = 0;    // reported to clients as "q"
  std::int64_t got = 0;    // last "seq" received
  bool inGame = false;     // placed on the current map
};

// The next tick after prev; when now has already passed it, the first one after now, so a late
// tick is skipped rather than made up in a burst.
Clock::time_point nextTick(Clock::time_point prev, Clock::time_point now, Clock::duration period);

// The wall clock in nanoseconds: a different world every round.
std::int64_t clockSeed();

class State {
 public:
  static constexpr std::size_t maxSteps = 16;
  static constexpr int stepsPerTick = 2;
  static constexpr std::int64_t meetDistance = 6;

  State(std::string room, std::string token);

  const std::string room;
  const std::string token;  // empty: nobody can become host
  std::function<void(const std::string&)> log = [](const std::string&) {};
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // Where each round's world seed comes from; null: the wall clock.
  std::function<std::int64_t()> seeds;
  // How meet finds the players close enough; tests compare the ways.
  std::function<Pairs(const std::vector<game::Point>&, std::int64_t)> findPairs = closePairs;
  // Asked before a greeting from c is taken, with whether it would make a new player; null takes
  // every greeting. The server puts its greeting limits here.
  std::function<bool(const Conn& c, bool creates)> admit;

  std::map<std::int64_t, Player> players;  // by ID, so iteration is in ID order
  std::map<std::int64_t, std::shared_ptr<Conn>> clients;
  std::int64_t nextID = 0;
  std::int64_t hostID = 0;
  Phase phase = Phase::Lobby;
  std::optional<game::World> world;
  Clock::time_point started;
  std::vector<proto::Change> changes;
  std::vector<proto::Meet> meets;
  std::set<std::pair<std::int64_t, std::int64_t>> met;
  // The round's "end" line as everybody got it, for players who greet after it; null until
  // the round ends.
  Line ended;
  std::int64_t endSeconds = 0;  // how long the last round took, once it has ended
  std::uint64_t rounds = 0;     // rounds started so far

  // For the guide's overview: whether every tick is kept, and what has been kept since the
  // overview last looked (Watch moves it out).
  bool recording = false;
  Recording pending;

  // One decoded line from c; false when c is to be closed (a greeting refused).
  bool handle(const std::shared_ptr<Conn>& c, const proto::Msg& m);
  bool join(const std::shared_ptr<Conn>& c, const proto::Msg& m);
  // c has stopped reading.
  void leave(const Conn& c);

  // A new round, on a world from the next seed.
  void start();
  void start(std::int64_t seed);
  void place(Player& p);
  proto::Msg startMsg() const;

  // One beat of the room's clock: a step of a running round, nothing in another phase.
  void tick();
  std::uint64_t ticks = 0;  // beats so far, whatever the phase: what a test waits for
  // One tick of a running round.
  void step();
  void move(Player& p, const proto::Dir& d);
  void dig(std::int64_t x, std::int64_t y);
  void meet();

  void send(Conn& c, const proto::Msg& m);
  void sendTo(std::int64_t id, const proto::Msg& m);
  void broadcast(const proto::Msg& m);
  void broadcast(const Line& line);
  void broadcastLobby();
  static Line encode(const proto::Msg& m);

  // Keeps the tick that step has just played, before its changes go out.
  void record();
  void recordNewcomers();
  // The room for the overview, with what was recorded since the last look moved into into.
  Look look(Recording& into);

  std::vector<proto::PlayerInfo> infos() const;
  std::vector<proto::Position> positions() const;
  std::int64_t online() const;

 private:
  // The recording's own state for the round: every recorded player in the order of the
  // positions, each one's group, score and online flag as last recorded, and the meetings
  // recorded so far.
  std::vector<std::int64_t> recIDs;
  std::unordered_set<std::int64_t> recKnown;
  std::vector<Recording::Event> recLast;
  std::size_t recMeets = 0;

  std::int64_t elapsed() const;  // whole seconds since the round started
};

}  // namespace tmavina::server
