// The mirror: applying the server's messages, and the player's own predicted steps.
#include <algorithm>
#include <chrono>

#include "client/client.h"
#include "game/step.h"

namespace tmavina::client {

namespace {

constexpr std::size_t textsMax = 4;
constexpr auto paceOpen = std::chrono::milliseconds(150);
constexpr auto paceDig = std::chrono::milliseconds(300);

// The first of the newest max entries of v.
template <typename T>
auto newest(const std::vector<T>& v, std::size_t max) {
  return v.end() - static_cast<std::ptrdiff_t>(std::min(v.size(), max));
}

template <typename T>
void keepNewest(std::vector<T>& v, std::size_t max) {
  v.erase(v.begin(), newest(v, max));
}

// Whether w × h cells describe exactly this many bytes; guards At against a lying "start".
bool consistent(std::int64_t w, std::int64_t h, std::size_t cells) {
  if (w < 1 || h < 1) return false;
  auto n = static_cast<std::uint64_t>(cells);
  auto uw = static_cast<std::uint64_t>(w), uh = static_cast<std::uint64_t>(h);
  return uw <= n && uh <= n / uw && uw * uh == n;
}

}  // namespace

void Client::apply(const proto::Msg& m) {
  if (!Flashes.empty()) {
    Time now = clock->Now();
    std::erase_if(Flashes, [&](const Flash& f) { return now - f.Shown >= FlashLife; });
  }
  if (m.T == proto::kind::Welcome) {
    ID = m.ID;
    Host = m.Host;
    Room = m.Room;
  } else if (m.T == proto::kind::Lobby) {
    Phase = m.Phase;
    Players = m.Players;
    if (!m.Room.empty()) Room = m.Room;
  } else if (m.T == proto::kind::Start) {
    if (!consistent(m.W, m.H, m.Cells.size())) return;
    Phase = proto::phase::Game;
    Late = false;
    W = m.W;
    H = m.H;
    Cells = m.Cells;
    Seen.assign(Cells.size(), false);
    Players = m.Players;
    Texts.clear();
    MeetCount = static_cast<std::int64_t>(m.Meets.size());
    Meets.assign(newest(m.Meets, MeetsMax), m.Meets.end());
    Flashes.clear();
    want.clear();
    pred = false;
    setPos(m.Pos);
  } else if (m.T == proto::kind::Tick) {
    for (const proto::Change& c : m.Ch) {
      if (c.X >= 0 && c.X < W && c.Y >= 0 && c.Y < H) Cells[c.X + c.Y * W] = c.C;
    }
    setPos(m.Pos);
  } else if (m.T == proto::kind::Text) {
    Texts.push_back(m.Text);
    keepNewest(Texts, textsMax);
  } else if (m.T == proto::kind::Met) {
    // A server may send any number of meetings; only the newest are kept, the count stays.
    Time now = clock->Now();
    MeetCount += static_cast<std::int64_t>(m.Meets.size());
    Meets.insert(Meets.end(), newest(m.Meets, MeetsMax), m.Meets.end());
    keepNewest(Meets, MeetsMax);
    for (auto it = newest(m.Meets, FlashesMax); it != m.Meets.end(); ++it) {
      Flashes.push_back({it->A, it->B, it->At, now});
    }
    keepNewest(Flashes, FlashesMax);
  } else if (m.T == proto::kind::End) {
    Phase = proto::phase::End;
    Elapsed = m.Elapsed;
    // The end lists the round's players; whoever came after it is in the room all the same.
    std::vector<std::int64_t> ended;
    ended.reserve(m.Players.size());
    for (const proto::PlayerInfo& p : m.Players) ended.push_back(p.ID);
    std::sort(ended.begin(), ended.end());
    auto played = [&](std::int64_t id) {
      return std::binary_search(ended.begin(), ended.end(), id);
    };
    std::vector<proto::PlayerInfo> list = m.Players;
    for (const proto::PlayerInfo& p : Players) {
      if (!played(p.ID)) list.push_back(p);
    }
    Late = !played(ID);
    Players = std::move(list);
  }
}

void Client::setPos(const std::vector<proto::Position>& list) {
  // Usually the same players in ID order as last time: update in place rather than rebuild,
  // since this runs twenty times a second.
  bool same = list.size() == Pos.size();
  for (std::size_t i = 1; same && i < list.size(); ++i) same = list[i - 1].ID < list[i].ID;
  for (std::size_t i = 0; same && i < list.size(); ++i) {
    auto it = Pos.find(list[i].ID);
    if (it == Pos.end()) {
      same = false;
    } else {
      it->second = list[i];
    }
  }
  if (!same) {
    Pos.clear();
    for (const proto::Position& p : list) Pos[p.ID] = p;
  }
  auto own = Pos.find(ID);
  if (own == Pos.end()) {
    pred = false;
    return;
  }
  if (pred && own->second.Seq < seq) {
    own->second.X = px;
    own->second.Y = py;
  } else {
    pred = false;
  }
  if (Seen.empty()) return;
  // Sight is shared: every member of the group, as the server placed it, lights the map.
  std::int64_t group = own->second.Group;
  for (const proto::Position& p : list) {
    if (p.Group == group) reveal(p.X, p.Y);
  }
}

void Client::reveal(std::int64_t x, std::int64_t y) {
  // Far outside the map nothing lights up, and x + dx could overflow there.
  if (Seen.size() != Cells.size() || x < -4 || y < -4 || x >= W + 4 || y >= H + 4) return;
  for (std::int64_t dy = -4; dy <= 4; ++dy) {
    for (std::int64_t dx = -4; dx <= 4; ++dx) {
      if (dx * dx + dy * dy >= 18) continue;
      std::int64_t cx = x + dx, cy = y + dy;
      if (cx < 0 || cx >= W || cy < 0 || cy >= H) continue;
      Seen[cx + cy * W] = true;
    }
  }
}

std::optional<proto::Msg> Client::step() {
  // No step on a connection that has ended: it could not be sent.
  if (want.empty() || Phase != proto::phase::Game || Err) return std::nullopt;
  auto own = Pos.find(ID);
  if (own == Pos.end()) return std::nullopt;
  Time now = clock->Now();
  if (now < next) return std::nullopt;

  std::string d = std::move(want);
  want.clear();
  const proto::Dir* dir = proto::DirByKey(d);
  if (dir == nullptr) return std::nullopt;
  const game::Move m = game::Step(*this, {own->second.X, own->second.Y}, *dir);
  if (!m.Moved) return std::nullopt;
  const std::int64_t x = m.To.X, y = m.To.Y;
  if (m.Dug) Cells[x + y * W] = proto::Open;
  const Duration delay = m.Dug ? paceDig : paceOpen;
  next = now + delay;
  ++seq;
  own->second.X = x;
  own->second.Y = y;
  px = x;
  py = y;
  pred = true;
  reveal(x, y);
  return proto::Msg{.T = proto::kind::Step, .D = d, .Seq = seq};
}

void Client::Move(const std::string& d) {
  {
    std::lock_guard lock(Mu);
    want = d;
  }
  if (pump()) walkLater();
}

bool Client::pump() {
  // The message is queued before Mu is let go, so steps leave in the order of their numbers
  // whichever thread decided them; queueing never waits on the network.
  std::lock_guard lock(Mu);
  if (auto m = step()) send(*m);
  return !want.empty();
}

}  // namespace tmavina::client
