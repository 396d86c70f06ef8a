// The room finder: probes the local network once a second and lists the rooms that answered
// during the last 4 seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/clock.h"
#include "proto/proto.h"

namespace tmavina::client {

struct FinderOptions {
  int ProbePort = proto::ProbePort;      // where servers listen for probes
  int LocalPort = 0;                     // the finder's own UDP port; 0 lets the system choose
  std::shared_ptr<client::Clock> Clock;  // null: the steady clock
  // Where probes go, asked afresh before each round of probes; null: every broadcast address of
  // this computer, the general one and 127.0.0.1.
  std::function<std::vector<std::string>()> Targets;
  // This computer's own addresses, asked afresh with each round of probes; null: read from the
  // system.
  std::function<std::vector<std::string>()> Own;
};

class Finder;

// Never fails: a finder whose socket cannot be opened just finds nothing.
std::unique_ptr<Finder> NewFinder(FinderOptions opts = {});

class Finder {
 public:
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // Rooms heard during the last 4 seconds, sorted by Addr; the own room only once.
  std::vector<proto::RoomInfo> Rooms();
  // Closes the socket, which ends both the probing and the listening.
  void Close();

 private:
  friend std::unique_ptr<Finder> NewFinder(FinderOptions);
  struct found {
    proto::RoomInfo info;
    Time at;
  };
  struct Net;

  explicit Finder(FinderOptions opts);
  // Drops the rooms not heard for longer than a listed room may be. Called with mu held.
  void forget(Time now);

  FinderOptions opts;
  std::mutex mu;
  std::map<std::string, found> rooms;      // heard during the last 4 seconds, at most 256
  std::set<std::string, std::less<>> own;  // this computer's addresses, as of the last probes
  std::unique_ptr<Net> net;
};

}  // namespace tmavina::client
