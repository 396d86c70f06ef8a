// The mirror: applying the server's messages, the player's own predicted steps on top, and
// publishing both as a view.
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

}  // namespace

std::shared_ptr<const View> Client::Latest() const {
  std::lock_guard lock(viewMu);
  return latest;
}

void Client::apply(const proto::Msg& m) {
  View& v = mirror;
  // Everything but a tick changes something shown: a tick is looked at cell by cell here and
  // position by position when published. Flashes leaving are not a change: the screens time
  // them by themselves.
  if (m.T != proto::kind::Tick) dirty = true;
  if (!v.Flashes.empty()) {
    Time now = clock->Now();
    std::erase_if(v.Flashes, [&](const Flash& f) { return now - f.Shown >= FlashLife; });
  }
  if (m.T == proto::kind::Welcome) {
    v.ID = m.ID;
    v.Host = m.Host;
    v.Room = m.Room;
  } else if (m.T == proto::kind::Lobby) {
    // A phase no room sends leaves the one the client knows.
    if (auto ph = proto::PhaseOf(m.Phase)) v.Phase = *ph;
    v.Players = m.Players;
    if (!m.Room.empty()) v.Room = m.Room;
  } else if (m.T == proto::kind::Start) {
    // A "start" whose cells do not make its size is no round; the last one stays.
    game::Grid map;
    if (!map.Reset(m.W, m.H, m.Cells)) return;
    static_cast<game::Grid&>(v) = std::move(map);
    v.Phase = Phase::Game;
    v.Late = false;
    v.Players = m.Players;
    v.Texts.clear();
    v.MeetCount = static_cast<std::int64_t>(m.Meets.size());
    v.Meets.assign(newest(m.Meets, MeetsMax), m.Meets.end());
    v.Flashes.clear();
    want = nullptr;
    settle();
    setPos(m.Pos);
  } else if (m.T == proto::kind::Tick) {
    for (const proto::Change& c : m.Ch) {
      // Cells nobody has seen are drawn alike whatever they hold, and a cell dug ahead shows
      // open already.
      if (!v.IsSeen(c.X, c.Y)) {
        v.Apply(c);
        continue;
      }
      const proto::Cell before = v.At(c.X, c.Y);
      v.Apply(c);
      if (c.C != before && !(c.C == proto::Open && digging(c.X, c.Y))) dirty = true;
    }
    setPos(m.Pos);
  } else if (m.T == proto::kind::Text) {
    v.Texts.push_back(m.Text);
    keepNewest(v.Texts, textsMax);
  } else if (m.T == proto::kind::Met) {
    // A server may send any number of meetings; only the newest are kept, the count stays.
    Time now = clock->Now();
    v.MeetCount += static_cast<std::int64_t>(m.Meets.size());
    v.Meets.insert(v.Meets.end(), newest(m.Meets, MeetsMax), m.Meets.end());
    keepNewest(v.Meets, MeetsMax);
    for (auto it = newest(m.Meets, FlashesMax); it != m.Meets.end(); ++it) {
      v.Flashes.push_back({it->A, it->B, it->At, now});
    }
    keepNewest(v.Flashes, FlashesMax);
  } else if (m.T == proto::kind::End) {
    v.Phase = Phase::End;
    v.Elapsed = m.Elapsed;
    // The end lists the round's players; whoever came after it is in the room all the same.
    std::vector<std::int64_t> ended;
    ended.reserve(m.Players.size());
    for (const proto::PlayerInfo& p : m.Players) ended.push_back(p.ID);
    std::sort(ended.begin(), ended.end());
    auto played = [&](std::int64_t id) {
      return std::binary_search(ended.begin(), ended.end(), id);
    };
    std::vector<proto::PlayerInfo> list = m.Players;
    for (const proto::PlayerInfo& p : v.Players) {
      if (!played(p.ID)) list.push_back(p);
    }
    v.Late = !played(v.ID);
    v.Players = std::move(list);
  }
}

bool Client::digging(std::int64_t x, std::int64_t y) const {
  const auto i = static_cast<std::size_t>(x + y * mirror.W);
  return std::find(dug.begin(), dug.end(), i) != dug.end();
}

void Client::settle() {
  pred = false;
  // A cell dug ahead that the room did not open shows as it is again.
  for (std::size_t i : dug) {
    if (i >= mirror.Cells.size() || mirror.Cells[i] != proto::Open) dirty = true;
  }
  dug.clear();
}

void Client::setPos(const std::vector<proto::Position>& list) {
  auto& pos = mirror.Pos;
  // Usually the same players in ID order as last time: update in place rather than rebuild,
  // since this runs twenty times a second.
  bool same = list.size() == pos.size();
  for (std::size_t i = 1; same && i < list.size(); ++i) same = list[i - 1].ID < list[i].ID;
  for (std::size_t i = 0; same && i < list.size(); ++i) {
    auto it = pos.find(list[i].ID);
    if (it == pos.end()) {
      same = false;
    } else {
      it->second = list[i];
    }
  }
  if (!same) {
    pos.clear();
    for (const proto::Position& p : list) pos[p.ID] = p;
  }
  auto own = pos.find(mirror.ID);
  if (own == pos.end() || own->second.Seq >= seq) settle();
  if (own == pos.end() || mirror.Seen.empty()) return;
  // Sight is shared: every member of the group, as the server placed it, lights the map.
  std::int64_t group = own->second.Group;
  for (const proto::Position& p : list) {
    if (p.Group == group && mirror.Reveal(p.X, p.Y)) dirty = true;
  }
}

std::optional<proto::Msg> Client::predict() {
  // No step on a connection that has ended: it could not be sent.
  if (want == nullptr || mirror.Phase != Phase::Game || mirror.Err) return std::nullopt;
  auto own = mirror.Pos.find(mirror.ID);
  if (own == mirror.Pos.end()) return std::nullopt;
  Time now = clock->Now();
  if (now < next) return std::nullopt;

  const proto::Dir& d = *std::exchange(want, nullptr);
  // The step is decided on the map as the player sees it: with the cells dug ahead open.
  struct ahead {
    const Client& c;
    proto::Cell At(std::int64_t x, std::int64_t y) const {
      proto::Cell cell = c.mirror.At(x, y);
      if (cell == proto::Open || !c.mirror.Inside(x, y)) return cell;
      return c.digging(x, y) ? proto::Open : cell;
    }
  };
  const game::Point from = pred ? game::Point{px, py} : game::Point{own->second.X, own->second.Y};
  const game::Move m = game::Step(ahead{*this}, from, d);
  if (!m.Moved) return std::nullopt;
  const std::int64_t x = m.To.X, y = m.To.Y;
  if (m.Dug) dug.push_back(static_cast<std::size_t>(x + y * mirror.W));
  next = now + (m.Dug ? paceDig : paceOpen);
  ++seq;
  sent.store(seq, std::memory_order_relaxed);
  px = x;
  py = y;
  pred = true;
  mirror.Reveal(x, y);
  dirty = true;
  return proto::Msg{.T = proto::kind::Step, .D = std::string(d.Key), .Seq = seq};
}

std::optional<proto::Position> Client::own() const {
  auto p = mirror.Me();
  if (p && pred) {
    p->X = px;
    p->Y = py;
  }
  return p;
}

std::shared_ptr<const View> Client::compose() const {
  auto v = std::make_shared<View>(mirror);
  if (pred) {
    if (auto own = v->Pos.find(v->ID); own != v->Pos.end()) {
      own->second.X = px;
      own->second.Y = py;
    }
  }
  for (std::size_t i : dug) v->Cells[i] = proto::Open;
  return v;
}

void Client::publish() {
  // A frame costs the screen far more than this look costs here, and most ticks move only
  // players the player neither sees nor senses.
  if (!dirty && !movesShow()) return;
  dirty = false;
  auto v = compose();
  {
    std::lock_guard lock(viewMu);
    latest = std::move(v);
  }
  if (changed) changed();
}

bool Client::pump(bool show) {
  if (auto m = predict()) {
    // Queued before anything else is decided, so steps leave in the order of their numbers.
    send(*m);
    if (show) publish();
  }
  return want != nullptr;
}

}  // namespace tmavina::client
