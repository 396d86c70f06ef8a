// The questions the screens ask about a view.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "client/client.h"

namespace tmavina::client {

namespace {

// Differences in double precision: exact on any real map, and no overflow on positions a
// server made up.
double gap(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to) - static_cast<double>(from);
}

double distance(const proto::Position& a, const proto::Position& b) {
  return std::hypot(gap(a.X, b.X), gap(a.Y, b.Y));
}

std::string arrow(double dx, double dy) {
  static constexpr std::array<const char*, 8> arrows{"→", "↘", "↓", "↙", "←", "↖", "↑", "↗"};
  double a = std::atan2(dy, dx) / (std::numbers::pi / 4) + 8;
  auto k = static_cast<long>(std::round(a));
  return arrows[static_cast<std::size_t>(k % 8)];
}

// How well a player standing at me sees p.
int sees(const std::optional<proto::Position>& me, const proto::Position& p) {
  if (!me) return 0;
  if (p.Group == me->Group) return 2;
  double d = distance(*me, p);
  if (d <= 4) return 2;
  if (d <= 12 && p.Online) return 1;
  return 0;
}

RadarReading radar(const std::optional<proto::Position>& me,
                   const std::map<std::int64_t, proto::Position>& pos) {
  if (!me) return {};
  const proto::Position* nearest = nullptr;
  double best = 0;
  for (const auto& [id, p] : pos) {
    if (!p.Online || p.Group == me->Group) continue;
    double d = distance(*me, p);
    if (nearest == nullptr || d < best) {
      nearest = &p;
      best = d;
    }
  }
  if (nearest == nullptr) return {};
  struct Band {
    double upTo;
    const char* text;
    int level;
  };
  static constexpr std::array<Band, 5> bands{{
      {10, "HORKO!!!", 5},
      {16, "Horko!", 4},
      {28, "Teplo", 3},
      {45, "Vlažno", 2},
      {70, "Zima", 1},
  }};
  RadarReading r{.Text = "Mráz", .Level = 0};
  for (const Band& b : bands) {
    if (best <= b.upTo) {
      r.Text = b.text;
      r.Level = b.level;
      break;
    }
  }
  if (r.Level >= 3) r.Arrow = arrow(gap(me->X, nearest->X), gap(me->Y, nearest->Y));
  return r;
}

}  // namespace

std::string Arrow(std::int64_t dx, std::int64_t dy) {
  return arrow(static_cast<double>(dx), static_cast<double>(dy));
}

std::optional<proto::Position> View::Me() const {
  auto it = Pos.find(ID);
  if (it == Pos.end()) return std::nullopt;
  return it->second;
}

proto::PlayerInfo View::Player(std::int64_t id) const {
  for (const proto::PlayerInfo& p : Players) {
    if (p.ID == id) return p;
  }
  return {.ID = id, .Name = "?", .Animal = std::string(proto::Animals[0].Key)};
}

int View::Sees(const proto::Position& p) const {
  return sees(Me(), p);
}

std::pair<int, int> View::Group() const {
  auto me = Me();
  int mine = 0, total = 0;
  for (const auto& [id, p] : Pos) {
    if (!p.Online) continue;
    ++total;
    if (me && p.Group == me->Group) ++mine;
  }
  return {mine, total};
}

RadarReading View::Radar() const {
  return radar(Me(), Pos);
}

std::vector<proto::PlayerInfo> View::Scores() const {
  std::vector<proto::PlayerInfo> out = Players;
  for (proto::PlayerInfo& p : out) {
    auto it = Pos.find(p.ID);
    if (it != Pos.end()) p.Score = it->second.Score;
  }
  std::stable_sort(
      out.begin(), out.end(),
      [](const proto::PlayerInfo& a, const proto::PlayerInfo& b) { return a.Score > b.Score; });
  return out;
}

std::optional<Time> View::FlashesEnd() const {
  Time now = clock->Now();
  std::optional<Time> end;
  for (const Flash& f : Flashes) {
    if (now - f.Shown < FlashLife && (!end || f.Shown + FlashLife < *end))
      end = f.Shown + FlashLife;
  }
  return end;
}

std::vector<Flash> View::ActiveFlashes() const {
  Time now = clock->Now();
  std::vector<Flash> out;
  for (const Flash& f : Flashes) {
    if (now - f.Shown < FlashLife) out.push_back(f);
  }
  return out;
}

// Of the positions, the screens read the own entry, every animal seen or sensed, who is online
// (the group count), the scores once the round has ended (the end box) and the hot-and-cold
// hint. A stranger out of sight and hearing who moves, digs up a crystal or meets another
// stranger changes none of them unless the hint turns, and the room's count of the player's
// steps dealt with is not shown at all.
bool Client::movesShow() const {
  const View& was = *latest;
  const auto& now = mirror.Pos;
  if (now.size() != was.Pos.size()) return true;
  const std::optional<proto::Position> me = own(), meWas = was.Me();
  if (me.has_value() != meWas.has_value()) return true;
  if (me && (me->X != meWas->X || me->Y != meWas->Y)) return true;
  // A tick never changes the phase, and the own position is the same in both from here on.
  const bool ended = mirror.Phase == Phase::End;
  // Both tables are ordered by ID.
  for (auto it = now.begin(), jt = was.Pos.begin(); it != now.end(); ++it, ++jt) {
    if (it->first != jt->first) return true;
    const bool mine = me && it->first == me->ID;
    const proto::Position& p = mine ? *me : it->second;
    const proto::Position& q = jt->second;
    if (p.Online != q.Online) return true;
    if (p.Score != q.Score && (mine || ended)) return true;
    if (p.Group != q.Group && mine) return true;
    if ((p.X != q.X || p.Y != q.Y || p.Group != q.Group) &&
        (sees(me, p) != 0 || sees(meWas, q) != 0)) {
      return true;
    }
  }
  return radar(me, now) != was.Radar();
}

}  // namespace tmavina::client
