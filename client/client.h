// One player's connection to a room: the mirror of the game the server reports, the player's
// own paced and predicted steps, and the view of both that the screens draw from.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "client/clock.h"
#include "game/grid.h"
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

// The phase of the room the client is in.
using proto::Phase;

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
  // Called on the client's thread after each message has been applied.
  std::function<void(const proto::Msg&)> Applied;
  // Called on the client's thread each time a new view has been published, that is when
  // something a screen shows has changed: the place to wake whoever draws it. Must not wait for
  // anything, and must not destroy the client.
  std::function<void()> Changed;
};

// What the screens show of a connection at one moment: the mirror of the room with the
// player's own steps played ahead on it. Published whole and never changed afterwards, so any
// thread may read it without a lock. The map (W, H, Cells, Seen, At, IsSeen) is the grid's.
struct View : game::Grid {
  View() = default;
  // Flashes timed by this clock; null: the steady clock.
  explicit View(std::shared_ptr<client::Clock> c) : clock(c ? std::move(c) : SteadyClock()) {}

  std::int64_t ID = 0;
  bool Host = false;
  std::string Room;
  client::Phase Phase = client::Phase::Lobby;
  std::vector<proto::PlayerInfo> Players;
  // Everybody placed; the own entry shows the predicted position while the room has not yet
  // dealt with all the player's steps.
  std::map<std::int64_t, proto::Position> Pos;
  std::vector<std::string> Texts;  // the last four "msg" texts, oldest first
  std::int64_t Elapsed = 0;
  // The round that ended was played without this player (who came after its end): from such an
  // "end" to the next "start".
  bool Late = false;
  std::vector<proto::Meet> Meets;  // the newest MeetsMax meetings of the round
  std::int64_t MeetCount = 0;      // every meeting of the round, also those no longer kept
  std::vector<client::Flash> Flashes;
  std::optional<std::string> Err;  // set once when the connection has ended

  // "host:port" of the server as the connection reports it; empty without a connection.
  const std::string& Addr() const { return addr; }
  std::optional<proto::Position> Me() const;
  proto::PlayerInfo Player(std::int64_t id) const;
  // 2: seen clearly, 1: sensed as a blinking mark, 0: not at all.
  int Sees(const proto::Position& p) const;
  // Online members of the own group, and online players in all.
  std::pair<int, int> Group() const;
  RadarReading Radar() const;
  // Players best first, with the live scores of the round.
  std::vector<proto::PlayerInfo> Scores() const;
  // Flashes younger than FlashLife by the client's clock.
  std::vector<client::Flash> ActiveFlashes() const;
  // When the oldest flash still shown expires: the moment the flashes change by themselves.
  std::optional<Time> FlashesEnd() const;
  // The client's clock, which the flashes' times are on.
  Time Now() const { return clock->Now(); }

 private:
  friend class Client;
  std::string addr;
  std::shared_ptr<client::Clock> clock = SteadyClock();
};

class Client;

// Host and port to connect to, split as net::SplitHostPort splits them: the game port when addr
// gives none. Nothing when the address cannot be split.
std::optional<std::pair<std::string, std::uint16_t>> HostPort(const std::string& addr);

// Connects (3 s at most), greets and starts the client's thread. An address without a port
// gets the game port.
std::pair<std::unique_ptr<Client>, std::error_code> Dial(const std::string& addr,
                                                         const std::string& name,
                                                         const std::string& animal,
                                                         const std::string& token,
                                                         DialOptions opts = {});

// The connection's own thread owns everything here: it applies the room's messages, decides
// the player's steps and publishes a new View after each change. Other threads hand in wishes
// and read the latest view; none of them ever waits for that thread.
//
// The prediction is an overlay on the mirror, never written into it: the own position while
// the room lags behind the steps sent, and the cells those steps dug. That a dug cell may show
// open before the room says so is safe because cells only ever open: whatever the room answers
// for a cell the player dug, it is open once the step has been dealt with, so the overlay is
// dropped then without anything jumping back.
class Client {
 public:
  // A client without a connection: the mirror and its queries alone, everything done on the
  // caller's thread. Dial makes connected ones.
  explicit Client(std::shared_ptr<client::Clock> clock = nullptr);
  // Stops the client's thread and closes the connection; may be called from any thread but the
  // client's own (a Changed callback must not destroy it).
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // "host:port" of the server as the connection reports it.
  std::string Addr() const;
  // Asks the server for a new round.
  void Start();
  // Closes the connection; the view then reports Err. Safe from any thread at any time.
  void Close();
  // The player wishes to step in direction d (one of proto::Dirs); a newer wish replaces one
  // not yet carried out. Returns at once: the client's thread steps when the pace allows.
  void Move(const proto::Dir& d);
  // The newest view; never null. A new one comes only when something a screen shows has
  // changed: whatever no screen shows (a stranger's moves out of sight and hearing, cells
  // nobody has seen, the room's count of steps dealt with) may lag behind until then.
  std::shared_ptr<const View> Latest() const;
  // Steps sent on this connection so far.
  std::int64_t StepsSent() const { return sent.load(std::memory_order_relaxed); }

 private:
  friend std::pair<std::unique_ptr<Client>, std::error_code> Dial(const std::string&,
                                                                  const std::string&,
                                                                  const std::string&,
                                                                  const std::string&, DialOptions);
  friend struct TestAccess;
  struct Link;

  // The client's thread only, from here to the published view.
  void apply(const proto::Msg& m);
  void send(const proto::Msg& m);
  // Steps if it may, and publishes the step unless told not to (the caller publishes anyway);
  // whether a wish still waits.
  bool pump(bool show = true);
  // Plays the waiting wish ahead on the mirror when the pace and the phase allow, and gives
  // the message that sends it.
  std::optional<proto::Msg> predict();
  void setPos(const std::vector<proto::Position>& list);
  // The room's answer overtook the prediction: take its positions and cells as sent.
  void settle();
  // Whether a step not yet dealt with dug the cell at (x, y), which lies on the map.
  bool digging(std::int64_t x, std::int64_t y) const;
  // Makes the mirror with the prediction on top the latest view, and tells Changed, when it
  // would show anything other than the latest view does.
  void publish();
  // The mirror with the prediction on top.
  std::shared_ptr<const View> compose() const;
  // Whether the positions now would show differently from the latest view's.
  bool movesShow() const;
  // The own entry with the prediction on top.
  std::optional<proto::Position> own() const;
  void connected(std::string addr) {
    mirror.addr = std::move(addr);
    dirty = true;
  }
  // Runs f on the client's thread once it has handled everything handed to it before the
  // call, and returns after f; on the caller's thread for a client without a connection.
  void drain(const std::function<void()>& f);

  std::shared_ptr<client::Clock> clock;
  View mirror;  // as the room reported it, but for Seen, which is the player's own
  const proto::Dir* want = nullptr;
  Time next{};
  std::int64_t seq = 0;
  bool pred = false;  // the room has not yet dealt with every step sent
  std::int64_t px = 0;
  std::int64_t py = 0;
  std::vector<std::size_t> dug;  // cells the steps not yet dealt with opened, by index
  // Something a screen may show has changed since the latest view, besides the positions,
  // which publish compares by itself.
  bool dirty = true;
  std::atomic<std::int64_t> sent{0};
  std::function<void()> changed;

  mutable std::mutex viewMu;  // guards latest alone, for the moment of a swap or a copy
  std::shared_ptr<const View> latest;

  std::unique_ptr<Link> link;
};

}  // namespace tmavina::client
