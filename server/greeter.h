// Who may greet the room. Each address has a bucket of greetings and may create only so many
// players in a round, so that a storm of greetings from one machine does not cost the other
// players their room. No sockets and no rules: the server asks it with the address a greeting came
// from. Internal to the server, like the room's rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tmavina::server {

// What one peer may cost the room. The defaults suit a class, with room for a whole class
// behind one address; tests and load runs change them.
struct Limits {
  double GreetBurst = 32;                     // greetings one address may make at once
  double GreetsPerSecond = 4;                 // and then on average
  std::int64_t NewPerRound = 128;             // players one address may create in a round
  std::chrono::milliseconds Greeting{10000};  // a connection's time to greet (the server's)
};

class Greeter {
 public:
  using Clock = std::chrono::steady_clock;

  Limits limits;
  // Told once each time an address runs out of greetings or of new players.
  std::function<void(const std::string&)> log = [](const std::string&) {};

  // Whether a greeting from host at t is taken, and counts it. creates: it would make a new
  // player in round, which counts against that round's players of the address.
  bool admit(const std::string& host, bool creates, std::uint64_t round, Clock::time_point t);

 private:
  struct Peer {
    double tokens = 0;
    Clock::time_point at;
    std::uint64_t round = 0;  // the round made counts for
    std::int64_t made = 0;
    bool warnedRate = false;
    bool warnedMade = false;
  };
  std::map<std::string, Peer> peers;
  std::size_t pruneAt = 1024;

  Peer& peer(const std::string& host, std::uint64_t round, Clock::time_point t);
  void prune(std::uint64_t round, Clock::time_point t);
};

}  // namespace tmavina::server
