#include "server/state.h"

#include <algorithm>
#include <cstdio>

#include "game/step.h"
#include "text/text.h"

namespace tmavina::server {

using proto::Msg;

// ---- meetings ----

Pairs closePairsAll(const std::vector<game::Point>& at, std::int64_t reach) {
  Pairs out;
  for (std::size_t i = 0; i < at.size(); ++i) {
    for (std::size_t j = i + 1; j < at.size(); ++j) {
      // Squared integers: exactly the Euclidean rule, the reach included, without rounding.
      const std::int64_t dx = at[i].X - at[j].X, dy = at[i].Y - at[j].Y;
      if (dx * dx + dy * dy <= reach * reach)
        out.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
    }
  }
  return out;
}

Pairs closePairs(const std::vector<game::Point>& at, std::int64_t reach) {
  if (at.size() < 2 || reach < 1) return closePairsAll(at, reach);
  std::int64_t minX = at[0].X, maxX = minX, minY = at[0].Y, maxY = minY;
  for (const game::Point& p : at) {
    minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
  }
  // Two points within reach lie in the same or neighbouring buckets. Positions are on the map,
  // so the grid is small; a wider spread than any map is simply compared pair by pair.
  const auto r = static_cast<std::uint64_t>(reach);
  const std::uint64_t cols =
      (static_cast<std::uint64_t>(maxX) - static_cast<std::uint64_t>(minX)) / r + 1;
  const std::uint64_t rows =
      (static_cast<std::uint64_t>(maxY) - static_cast<std::uint64_t>(minY)) / r + 1;
  if (cols > 4096 || rows > 4096) return closePairsAll(at, reach);
  auto bucketOf = [&](const game::Point& p) {
    const std::uint64_t c =
        (static_cast<std::uint64_t>(p.X) - static_cast<std::uint64_t>(minX)) / r;
    const std::uint64_t w =
        (static_cast<std::uint64_t>(p.Y) - static_cast<std::uint64_t>(minY)) / r;
    return std::pair{c, w};
  };
  // Points by bucket, each bucket in index order.
  std::vector<std::uint32_t> start(cols * rows + 1, 0);
  for (const game::Point& p : at) {
    auto [c, w] = bucketOf(p);
    ++start[w * cols + c + 1];
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> members(at.size());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < at.size(); ++i) {
    auto [c, w] = bucketOf(at[i]);
    members[fill[w * cols + c]++] = static_cast<std::uint32_t>(i);
  }
  Pairs out;
  for (std::size_t i = 0; i < at.size(); ++i) {
    auto [c, w] = bucketOf(at[i]);
    for (std::uint64_t nw = w == 0 ? 0 : w - 1; nw <= w + 1 && nw < rows; ++nw) {
      for (std::uint64_t nc = c == 0 ? 0 : c - 1; nc <= c + 1 && nc < cols; ++nc) {
        const std::uint64_t b = nw * cols + nc;
        for (std::uint32_t k = start[b]; k < start[b + 1]; ++k) {
          const std::uint32_t j = members[k];
          if (j <= i) continue;
          const std::int64_t dx = at[i].X - at[j].X, dy = at[i].Y - at[j].Y;
          if (dx * dx + dy * dy <= reach * reach)
            out.emplace_back(static_cast<std::uint32_t>(i), j);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

Clock::time_point nextTick(Clock::time_point prev, Clock::time_point now, Clock::duration period) {
  Clock::time_point next = prev + period;
  if (next <= now) next += ((now - next) / period + 1) * period;
  return next;
}

// ---- State ----

State::State(std::string room, std::string token, Hooks h)
    : room(std::move(room)), token(std::move(token)), hooks(std::move(h)) {
  if (!hooks.log) hooks.log = [](const std::string&) {};
  if (!hooks.now) hooks.now = [] { return Clock::now(); };
  if (!hooks.seeds) hooks.seeds = clockSeed;
  if (!hooks.findPairs) {
    // Up to a class or two, comparing every pair is cheaper than sorting into buckets: at 32
    // players about half the time, and the lines cross near 60.
    hooks.findPairs = [](const std::vector<game::Point>& at, std::int64_t reach) {
      return at.size() <= 48 ? closePairsAll(at, reach) : closePairs(at, reach);
    };
  }
}

bool State::handle(const std::shared_ptr<Conn>& c, const Msg& m) {
  if (m.T == proto::kind::Step) {
    step(*c, proto::DirByKey(m.D), m.Seq);
  } else if (m.T == proto::kind::Hello) {
    if (c->id == 0) return join(c, m);
  } else if (m.T == proto::kind::Start) {
    if (c->id != 0 && c->id == host) start();
  }
  return true;
}

void State::step(const Conn& c, const proto::Dir* d, std::int64_t seq) {
  if (c.id == 0) return;
  auto it = players_.find(c.id);
  if (it == players_.end()) return;
  Player& p = it->second;
  p.got = seq;
  if (d && phase_ == Phase::Game && p.inGame && p.steps.size() < maxSteps)
    p.steps.push_back({d, seq});
}

bool State::join(const std::shared_ptr<Conn>& c, const Msg& m) {
  std::string name = text::Trim(m.Name);
  if (name.empty()) name = "Bezejmenný";
  if (text::Count(name) > 16) name = text::Cut(name, 16);

  Player* p = nullptr;
  for (auto& [id, q] : players_) {
    if (!q.Online && text::EqualFold(q.Name, name)) {
      p = &q;
      break;
    }
  }
  if (hooks.admit && !hooks.admit(*c, p == nullptr)) return false;
  if (!p) {
    ++nextID;
    p = &players_[nextID];
    p->ID = nextID;
    p->Name = name;
    p->Group = nextID;
  }
  const proto::Animal& animal = proto::AnimalByKey(m.Animal);
  p->Animal = std::string(animal.Key);
  p->Online = true;
  p->steps.clear();
  p->seq = 0;
  p->got = 0;

  c->id = p->ID;
  clients[p->ID] = c;
  connectionsChanged();
  if (!token.empty() && m.Token == token) host = p->ID;

  hooks.log("Přišel: " + std::string(animal.Picture) + " " + p->Name + " (" + c->remote() + ")");
  send(*c, Msg{.T = proto::kind::Welcome, .ID = p->ID, .Host = p->ID == host, .Room = room});
  if (phase_ == Phase::Lobby) {
    broadcastLobby();
    return true;
  }
  if (!p->inGame) place(*p);
  send(*c, startMsg());
  broadcastLobby();
  // Without it a latecomer's end box would show a round of 0:00.
  if (phase_ == Phase::End && ended) c->push(ended);
  return true;
}

void State::leave(const Conn& c) {
  if (c.id == 0) return;
  auto it = clients.find(c.id);
  if (it != clients.end() && it->second.get() == &c) {
    clients.erase(it);
    connectionsChanged();
  }
  auto p = players_.find(c.id);
  if (p != players_.end()) {
    p->second.Online = false;
    hooks.log("Odpojil se: " + p->second.Name);
  }
  broadcastLobby();
}

std::int64_t clockSeed() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return ns.count();
}

void State::start() {
  start(hooks.seeds());
}

void State::start(std::int64_t seed) {
  std::erase_if(players_, [](const auto& e) { return !e.second.Online; });
  auto [w, h] = game::SizeFor(static_cast<std::int64_t>(players_.size()));
  world_ = game::World::New(w, h, seed);
  changes_.clear();
  meets_.clear();
  met_.clear();
  ended.reset();
  phase_ = Phase::Game;
  startedAt = hooks.now();
  // Everybody off the old map first, so spawn spacing sees only this round's players_.
  for (auto& [id, p] : players_) {
    p.inGame = false;
    p.Score = 0;
    p.Group = p.ID;
  }
  for (auto& [id, p] : players_) place(p);
  ++started_;
  endSeconds = 0;
  if (observer) observer->started(*this);
  hooks.log("Hra začala: " + std::to_string(players_.size()) + " hráčů, mapa " + std::to_string(w) +
            "×" + std::to_string(h) + ".");
  broadcast(startMsg());
  broadcastLobby();
}

void State::place(Player& p) {
  std::vector<game::Point> taken;
  for (const auto& [id, q] : players_) {
    if (q.inGame) taken.push_back({q.x, q.y});
  }
  game::Point at = world_->Spawn(taken);
  p.x = at.X;
  p.y = at.Y;
  p.inGame = true;
  p.steps.clear();
  p.seq = p.got;
  p.Group = p.ID;
  // Clients that already hold the map learn of the new cave with the next tick.
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      changes_.push_back({at.X + dx, at.Y + dy, proto::Open});
  }
}

Msg State::startMsg() const {
  return Msg{.T = proto::kind::Start,
             .Phase = proto::PhaseText(phase_),
             .Players = infos(),
             .W = world_->W,
             .H = world_->H,
             .Cells = world_->Cells,
             .Pos = positions(),
             .Meets = meets_};
}

void State::tick() {
  ++beats;
  if (phase_ == Phase::Game) playTick();
}

void State::playTick() {
  for (auto& [id, p] : players_) {
    if (!p.inGame || !p.Online) continue;
    for (int k = 0; k < stepsPerTick && !p.steps.empty(); ++k) {
      QueuedStep s = p.steps.front();
      p.steps.pop_front();
      p.seq = s.seq;
      move(p, *s.d);
    }
    // Steps received but never queued count as dealt with too.
    if (p.steps.empty()) p.seq = p.got;
  }
  meet();
  if (observer) observer->ticked(*this);
  fillPositions(tickPos);
  if (!clients.empty())
    broadcast(std::make_shared<const std::string>(proto::EncodeTickLine(tickPos, changes_)));
  changes_.clear();
}

void State::move(Player& p, const proto::Dir& d) {
  const game::Move m = game::Step(*world_, {p.x, p.y}, d);
  if (!m.Moved) return;
  p.x = m.To.X;
  p.y = m.To.Y;
  if (m.Dug) dig(p.x, p.y);
  if (m.Crystal) {
    ++p.Score;
    sendTo(p.ID, Msg{.T = proto::kind::Text,
                     .Text = "Krystal! Máš jich " + std::to_string(p.Score) + "."});
  }
}

void State::dig(std::int64_t x, std::int64_t y) {
  world_->Set(x, y, proto::Open);
  changes_.push_back({x, y, proto::Open});
}

void State::meet() {
  std::vector<Player*>& list = inRound;
  std::vector<game::Point>& at = inRoundAt;
  list.clear();
  at.clear();
  for (auto& [id, p] : players_) {
    if (p.inGame && p.Online) {
      list.push_back(&p);
      at.push_back({p.x, p.y});
    }
  }
  // Only the close pairs, in the order of a loop over all pairs: that order decides the order
  // of the "met" lines and which group number survives a merge.
  for (auto [i, j] : hooks.findPairs(at, meetDistance)) {
    Player& a = *list[i];
    Player& b = *list[j];
    auto pair = std::minmax(a.ID, b.ID);
    if (met_.insert(pair).second) {
      proto::Meet m{.A = a.ID, .B = b.ID, .At = elapsed()};
      meets_.push_back(m);
      broadcast(Msg{.T = proto::kind::Met, .Meets = {m}});
      hooks.log("Setkání: " + a.Name + " + " + b.Name);
    }
    if (a.Group != b.Group) {
      const std::int64_t from = b.Group, to = a.Group;
      for (auto& [id, p] : players_) {
        if (p.Group == from) p.Group = to;
      }
    }
  }
  if (list.size() < 2) return;
  for (const Player* p : list) {
    if (p->Group != list.front()->Group) return;
  }
  phase_ = Phase::End;
  const std::int64_t secs = elapsed();
  endSeconds = secs;
  hooks.log("Všichni se našli za " + text::MinSec(secs) + "!");
  ended = encode(Msg{.T = proto::kind::End, .Players = infos(), .Elapsed = secs});
  broadcast(ended);
  broadcastLobby();
}

Look State::look() const {
  Look l{
      .Phase = proto::PhaseText(phase_), .Players = infos(), .Pos = positions(), .Meets = meets_};
  if (phase_ == Phase::Game) l.Seconds = elapsed();
  if (phase_ == Phase::End) l.Seconds = endSeconds;
  return l;
}

std::int64_t State::elapsed() const {
  return std::chrono::duration_cast<std::chrono::seconds>(hooks.now() - startedAt).count();
}

Line State::encode(const Msg& m) {
  return std::make_shared<const std::string>(proto::EncodeLine(m));
}

void State::send(Conn& c, const Msg& m) {
  c.push(encode(m));
}

void State::sendTo(std::int64_t id, const Msg& m) {
  auto it = clients.find(id);
  if (it != clients.end()) send(*it->second, m);
}

void State::broadcast(const Msg& m) {
  if (clients.empty()) return;
  broadcast(encode(m));
}

void State::broadcast(const Line& line) {
  for (Conn* c : order) c->push(line);
}

void State::broadcastLobby() {
  if (clients.empty()) return;
  Line line = encode(Msg{.T = proto::kind::Lobby,
                         .Room = room,
                         .Phase = proto::PhaseText(phase_),
                         .Players = infos()});
  for (Conn* c : order) c->pushLobby(line);
}

void State::connectionsChanged() {
  order.clear();
  for (const auto& [id, c] : clients) order.push_back(c.get());
}

std::vector<proto::PlayerInfo> State::infos() const {
  std::vector<proto::PlayerInfo> out;
  out.reserve(players_.size());
  for (const auto& [id, p] : players_) out.push_back(p);
  return out;
}

std::vector<proto::Position> State::positions() const {
  std::vector<proto::Position> out;
  fillPositions(out);
  return out;
}

void State::fillPositions(std::vector<proto::Position>& out) const {
  out.clear();
  for (const auto& [id, p] : players_) {
    if (p.inGame) out.push_back({p.ID, p.x, p.y, p.Group, p.Score, p.Online, p.seq});
  }
}

std::int64_t State::online() const {
  std::int64_t n = 0;
  for (const auto& [id, p] : players_) n += p.Online ? 1 : 0;
  return n;
}

}  // namespace tmavina::server
