// One player's connection to a room: the mirror of the game the server reports, the player's
// own paced and predicted steps, and the questions the screens ask about it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "client/clock.h"
#include "proto/proto.h"

namespace tmavina::client {

// A meeting being shown, with the local moment its "met" message arrived.
struct Flash {
  std::int64_t A = 0;
  std::int64_t B = 0;
  std::int64_t At = 0;
  Time Shown{};
  bool operator==(const Flash&) const = default;
};

// How long a meeting stays on screen.
inline constexpr auto FlashLife = std::chrono::seconds(3);
// The most meetings and flashes a client keeps, the newest ones: far above what a round brings
// (a hundred players meet in 4950 pairs), and a bound on what a hostile server can make it hold.
inline constexpr std::size_t MeetsMax = 10000;
inline constexpr std::size_t FlashesMax = 1000;

// The hot-and-cold hint towards the nearest stranger.
struct RadarReading {
  std::string Text;   // empty when there is nobody to look for
  int Level = 0;      // 0 ("Mráz") to 5 ("HORKO!!!")
  std::string Arrow;  // only from level 3 up
  bool operator==(const RadarReading&) const = default;
};

// One of the eight arrows for a vector on screen (y grows downward); (0, 0) gives "→".
std::string Arrow(std::int64_t dx, std::int64_t dy);

struct DialOptions {
  std::shared_ptr<client::Clock> Clock;  // null: the steady clock
  // Called on the client's thread after each message has been applied, without Mu held.
  std::function<void(const proto::Msg&)> Watch;
};

class Client;

// Host and port to connect to, split as net::SplitHostPort splits them: the game port when addr
// gives none. Nothing when the address cannot be split.
std::optional<std::pair<std::string, std::uint16_t>> HostPort(const std::string& addr);

// Connects (3 s at most), greets and starts the reader and the walker. An address without a
// port gets the game port.
std::pair<std::unique_ptr<Client>, std::error_code> Dial(const std::string& addr,
                                                         const std::string& name,
                                                         const std::string& animal,
                                                         const std::string& token,
                                                         DialOptions opts = {});

class Client {
 public:
  // A client without a connection: the mirror and its queries alone. Dial makes connected ones.
  explicit Client(std::shared_ptr<client::Clock> clock = nullptr);
  // Stops both tasks and closes the connection. Joins the client's thread, which may be waiting
  // for Mu: never destroy a client while holding its Mu.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // "host:port" of the server as the connection reports it. No lock needed.
  std::string Addr() const;
  // Asks the server for a new round. Call without Mu held.
  void Start();
  // Closes the connection; the reader then sets Err. Safe from any thread at any time.
  void Close();
  // A direction key ("u", "d", "l", "r") from the player; call without Mu held.
  void Move(const std::string& d);

  // Everything from ID to Err is guarded by Mu.
  std::mutex Mu;
  std::int64_t ID = 0;
  bool Host = false;
  std::string Room;
  std::string Phase = proto::phase::Lobby;
  std::vector<proto::PlayerInfo> Players;
  std::int64_t W = 0;
  std::int64_t H = 0;
  std::vector<proto::Cell> Cells;
  std::vector<bool> Seen;
  std::map<std::int64_t, proto::Position> Pos;
  std::vector<std::string> Texts;  // the last four "msg" texts, oldest first
  std::int64_t Elapsed = 0;
  // The round that ended was played without this player (who came after its end): from such an
  // "end" to the next "start".
  bool Late = false;
  std::vector<proto::Meet> Meets;  // the newest MeetsMax meetings of the round
  std::int64_t MeetCount = 0;      // every meeting of the round, also those no longer kept
  std::vector<client::Flash> Flashes;
  std::optional<std::string> Err;

  // Queries: the caller holds Mu.
  std::optional<proto::Position> Me() const;
  proto::PlayerInfo Player(std::int64_t id) const;
  // Outside the map reads as Rock and as not seen.
  proto::Cell At(std::int64_t x, std::int64_t y) const;
  bool IsSeen(std::int64_t x, std::int64_t y) const;
  // 2: seen clearly, 1: sensed as a blinking mark, 0: not at all.
  int Sees(const proto::Position& p) const;
  // Online members of the own group, and online players in all.
  std::pair<int, int> Group() const;
  RadarReading Radar() const;
  // Players best first, with the live scores of the round.
  std::vector<proto::PlayerInfo> Scores() const;
  // Flashes younger than FlashLife. Older ones stay in Flashes until the next message is
  // applied, so that drawing, which holds Mu and only reads, never changes the mirror.
  std::vector<client::Flash> ActiveFlashes() const;
  // Steps sent on this connection so far.
  std::int64_t Steps() const { return seq; }

 private:
  friend std::pair<std::unique_ptr<Client>, std::error_code> Dial(const std::string&,
                                                                  const std::string&,
                                                                  const std::string&,
                                                                  const std::string&, DialOptions);
  friend struct TestAccess;
  struct Conn;

  void apply(const proto::Msg& m);
  void send(const proto::Msg& m);
  // Steps if it may; whether a wish still waits.
  bool pump();
  // Has the walker carry out the waiting wish when the pace allows.
  void walkLater();
  std::optional<proto::Msg> step();
  void setPos(const std::vector<proto::Position>& list);
  void reveal(std::int64_t x, std::int64_t y);

  std::shared_ptr<client::Clock> clock;
  std::string want;
  Time next{};
  std::int64_t seq = 0;
  bool pred = false;
  std::int64_t px = 0;
  std::int64_t py = 0;

  std::unique_ptr<Conn> conn;
};

}  // namespace tmavina::client
