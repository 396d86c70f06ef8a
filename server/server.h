// One game room: TCP connections and the lobby, rounds on a 50 ms tick, and the answer to
// discovery probes. Asio stays behind the Impl so that includers compile fast. The room's state
// has one lock. One network thread reads, writes, ticks and answers probes; while a round runs it
// wakes only for the ticks and handles what arrived in between (steps wait for the tick anyway)
// just before each one, so that a room of players stepping costs one wake-up per tick instead of
// one per message. Start, Status and Follow run on the caller's thread under the same lock; the
// lines Start queues are written by the network thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "proto/proto.h"
#include "server/greeter.h"
#include "server/record.h"

namespace tmavina::server {

class State;

class Server {
 public:
  // Ports are parameters so that tests run side by side; a game port of 0 takes any free one
  // (Port tells which).
  static std::unique_ptr<Server> New(std::string room, std::string token,
                                     int gamePort = proto::GamePort,
                                     int probePort = proto::ProbePort);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string Room;
  const std::string Token;  // empty: nobody becomes host
  // One line per event, no line end. Set it right after New, before Listen; it is called with
  // the room's lock held, on the network thread or a caller's, so one line at a time, and must
  // not call back into the server.
  std::function<void(const std::string&)> Log;
  // Where each round's world seed comes from; null: the wall clock. Set it before Listen; tests
  // use it to choose the map. Called with the room's lock held.
  std::function<std::int64_t()> Seeds;
  // Set it before Listen.
  server::Limits Limits;
  // Whether the room keeps every tick of a round for Follow; set it before Listen. Without it
  // Follow still copies the room, but the recording it fills stays empty.
  bool Record = false;

  // Opens the game port and starts the tasks; the error when the port cannot be opened.
  std::error_code Listen();
  // The TCP port actually bound, after Listen.
  int Port() const;
  void Start();
  // The phase and "🐜 Name" for every online player, in ID order.
  std::pair<std::string, std::vector<std::string>> Status();
  // Copies the room for the guide's overview and brings into up to date: the ticks recorded
  // since the last call are appended to it, or, when another round has begun since, into
  // becomes that round. Only one caller may follow the room this way.
  Look Follow(Recording& into);

 private:
  friend struct ServerPeer;  // tests reach the state under the lock
  struct Impl;
  std::unique_ptr<Impl> impl;

  Server(std::string room, std::string token, int gamePort, int probePort);
  // Runs f on the game state with the lock held.
  void locked(const std::function<void(State&)>& f);
};

}  // namespace tmavina::server
