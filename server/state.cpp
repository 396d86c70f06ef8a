#include "server/state.h"

#include <cstdio>

#include "text/text.h"

namespace tmavina::server {

using proto::Msg;

// ---- Outbox ----

Outbox::Pushed Outbox::push(Line line) {
  std::lock_guard lk(mu);
  if (closed) return Pushed::Closed;
  if (lines.size() >= Capacity) {
    closed = true;
    lines.clear();
    return Pushed::Full;
  }
  lines.push_back(std::move(line));
  if (writing) return Pushed::Queued;
  writing = true;
  return Pushed::Wake;
}

Line Outbox::front() {
  std::lock_guard lk(mu);
  if (closed || lines.empty()) {
    writing = false;
    return nullptr;
  }
  return lines.front();
}

void Outbox::pop() {
  std::lock_guard lk(mu);
  if (!lines.empty()) lines.pop_front();
}

void Outbox::close() {
  std::lock_guard lk(mu);
  closed = true;
  lines.clear();
}

Clock::time_point NextTick(Clock::time_point prev, Clock::time_point now, Clock::duration period) {
  Clock::time_point next = prev + period;
  if (next <= now) next += ((now - next) / period + 1) * period;
  return next;
}

// ---- State ----

State::State(std::string room, std::string token)
    : room(std::move(room)), token(std::move(token)) {}

void State::handle(const std::shared_ptr<Conn>& c, const Msg& m) {
  if (m.T == proto::kind::Step) {
    if (c->id == 0) return;
    auto it = players.find(c->id);
    if (it == players.end()) return;
    Player& p = it->second;
    p.got = m.Seq;
    const proto::Dir* d = proto::DirByKey(m.D);
    if (d && phase == proto::phase::Game && p.inGame && p.steps.size() < MaxSteps)
      p.steps.push_back({d, m.Seq});
  } else if (m.T == proto::kind::Hello) {
    if (c->id == 0) join(c, m);
  } else if (m.T == proto::kind::Start) {
    if (c->id != 0 && c->id == hostID) start();
  }
}

void State::join(const std::shared_ptr<Conn>& c, const Msg& m) {
  std::string name = text::Trim(m.Name);
  if (name.empty()) name = "Bezejmenný";
  if (text::Count(name) > 16) name = text::Cut(name, 16);

  Player* p = nullptr;
  for (auto& [id, q] : players) {
    if (!q.Online && text::EqualFold(q.Name, name)) {
      p = &q;
      break;
    }
  }
  if (!p) {
    ++nextID;
    p = &players[nextID];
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
  if (!token.empty() && m.Token == token) hostID = p->ID;

  log("Přišel: " + std::string(animal.Picture) + " " + p->Name + " (" + c->remote() + ")");
  send(*c, Msg{.T = proto::kind::Welcome, .ID = p->ID, .Host = p->ID == hostID, .Room = room});
  if (phase == proto::phase::Lobby) {
    broadcastLobby();
    return;
  }
  if (!p->inGame) place(*p);
  send(*c, startMsg());
  broadcastLobby();
}

void State::leave(const Conn& c) {
  if (c.id == 0) return;
  auto it = clients.find(c.id);
  if (it != clients.end() && it->second.get() == &c) clients.erase(it);
  auto p = players.find(c.id);
  if (p != players.end()) {
    p->second.Online = false;
    log("Odpojil se: " + p->second.Name);
  }
  broadcastLobby();
}

std::int64_t ClockSeed() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return ns.count();
}

void State::start() {
  start(seeds ? seeds() : ClockSeed());
}

void State::start(std::int64_t seed) {
  std::erase_if(players, [](const auto& e) { return !e.second.Online; });
  auto [w, h] = game::SizeFor(static_cast<std::int64_t>(players.size()));
  world = game::World::New(w, h, seed);
  changes.clear();
  meets.clear();
  met.clear();
  phase = proto::phase::Game;
  started = now();
  // Everybody off the old map first, so spawn spacing sees only this round's players.
  for (auto& [id, p] : players) {
    p.inGame = false;
    p.Score = 0;
    p.Group = p.ID;
  }
  for (auto& [id, p] : players) place(p);
  log("Hra začala: " + std::to_string(players.size()) + " hráčů, mapa " + std::to_string(w) + "×" +
      std::to_string(h) + ".");
  broadcast(startMsg());
  broadcastLobby();
}

void State::place(Player& p) {
  std::vector<game::Point> taken;
  for (const auto& [id, q] : players) {
    if (q.inGame) taken.push_back({q.x, q.y});
  }
  game::Point at = world->Spawn(taken);
  p.x = at.X;
  p.y = at.Y;
  p.inGame = true;
  p.steps.clear();
  p.seq = p.got;
  p.Group = p.ID;
  // Clients that already hold the map learn of the new cave with the next tick.
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      changes.push_back({at.X + dx, at.Y + dy, proto::Open});
  }
}

Msg State::startMsg() const {
  return Msg{.T = proto::kind::Start,
             .Phase = phase,
             .Players = infos(),
             .W = world->W,
             .H = world->H,
             .Cells = world->Cells,
             .Pos = positions(),
             .Meets = meets};
}

void State::step() {
  for (auto& [id, p] : players) {
    if (!p.inGame || !p.Online) continue;
    for (int k = 0; k < StepsPerTick && !p.steps.empty(); ++k) {
      Step s = p.steps.front();
      p.steps.pop_front();
      p.seq = s.seq;
      move(p, *s.d);
    }
    // Steps received but never queued count as dealt with too.
    if (p.steps.empty()) p.seq = p.got;
  }
  meet();
  Msg tick{.T = proto::kind::Tick, .Pos = positions()};
  tick.Ch = std::move(changes);
  changes.clear();
  broadcast(tick);
}

void State::move(Player& p, const proto::Dir& d) {
  const std::int64_t x = p.x + d.DX, y = p.y + d.DY;
  switch (world->At(x, y)) {
    case proto::Rock:
      return;
    case proto::Soil:
      dig(x, y);
      break;
    case proto::Crystal:
      ++p.Score;
      dig(x, y);
      sendTo(p.ID, Msg{.T = proto::kind::Text,
                       .Text = "Krystal! Máš jich " + std::to_string(p.Score) + "."});
      break;
    default:
      break;
  }
  p.x = x;
  p.y = y;
}

void State::dig(std::int64_t x, std::int64_t y) {
  world->Set(x, y, proto::Open);
  changes.push_back({x, y, proto::Open});
}

void State::meet() {
  std::vector<Player*> list;
  for (auto& [id, p] : players) {
    if (p.inGame && p.Online) list.push_back(&p);
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    Player& a = *list[i];
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      Player& b = *list[j];
      // Squared integers: exactly the Euclidean rule, 6 included, without rounding.
      const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
      if (dx * dx + dy * dy > MeetDistance * MeetDistance) continue;
      auto pair = std::minmax(a.ID, b.ID);
      if (met.insert(pair).second) {
        proto::Meet m{.A = a.ID, .B = b.ID, .At = elapsed()};
        meets.push_back(m);
        broadcast(Msg{.T = proto::kind::Met, .Meets = {m}});
        log("Setkání: " + a.Name + " + " + b.Name);
      }
      if (a.Group != b.Group) {
        const std::int64_t from = b.Group, to = a.Group;
        for (auto& [id, p] : players) {
          if (p.Group == from) p.Group = to;
        }
      }
    }
  }
  if (list.size() < 2) return;
  for (const Player* p : list) {
    if (p->Group != list.front()->Group) return;
  }
  phase = proto::phase::End;
  const std::int64_t secs = elapsed();
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(secs / 60),
                static_cast<long long>(secs % 60));
  log("Všichni se našli za " + std::string(clock) + "!");
  broadcast(Msg{.T = proto::kind::End, .Players = infos(), .Elapsed = secs});
  broadcastLobby();
}

std::int64_t State::elapsed() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now() - started).count();
}

Line State::encode(const Msg& m) {
  std::string s = proto::Encode(m);
  s += '\n';
  return std::make_shared<const std::string>(std::move(s));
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
  Line line = encode(m);
  for (auto& [id, c] : clients) c->push(line);
}

void State::broadcastLobby() {
  broadcast(Msg{.T = proto::kind::Lobby, .Room = room, .Phase = phase, .Players = infos()});
}

std::vector<proto::PlayerInfo> State::infos() const {
  std::vector<proto::PlayerInfo> out;
  out.reserve(players.size());
  for (const auto& [id, p] : players) out.push_back(p);
  return out;
}

std::vector<proto::Pos> State::positions() const {
  std::vector<proto::Pos> out;
  for (const auto& [id, p] : players) {
    if (p.inGame) out.push_back({p.ID, p.x, p.y, p.Group, p.Score, p.Online, p.seq});
  }
  return out;
}

std::int64_t State::online() const {
  std::int64_t n = 0;
  for (const auto& [id, p] : players) n += p.Online ? 1 : 0;
  return n;
}

}  // namespace tmavina::server
