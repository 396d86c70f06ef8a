// The keys of every record on the wire and the fields they fill, in wire order: the one list
// that the encoder and both decoders go through. Internal to proto.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "proto/proto.h"

namespace tmavina::proto::fields {

// A field of record R, of any type a record has.
template <typename R>
using Field =
    std::variant<std::string R::*, std::int64_t R::*, bool R::*, Cell R::*, std::vector<Cell> R::*,
                 std::vector<PlayerInfo> R::*, std::vector<Position> R::*, std::vector<Change> R::*,
                 std::vector<Meet> R::*>;

template <typename R>
struct Key {
  std::string_view name;
  Field<R> field;
  bool omitZero = false;  // left out of the line when zero or empty
};

// The keys of a record with an index by first letter, so that finding a key costs about one
// comparison: a tick line has thousands of them.
template <typename R, std::size_t N>
struct Table {
  // The first letters are known to match when same() is asked.
  std::array<Key<R>, N> keys;
  std::array<std::int8_t, 128> first{};  // by first letter: the first key with it, or -1
  std::array<std::int8_t, N> next{};     // the next key with the same first letter, or -1

  constexpr Table(const Key<R> (&k)[N]) {
    first.fill(-1);
    next.fill(-1);
    for (std::size_t i = N; i-- > 0;) {
      keys[i] = k[i];
      auto c = static_cast<unsigned char>(k[i].name[0]);
      next[i] = first[c];
      first[c] = static_cast<std::int8_t>(i);
    }
  }

  // The place of key k, or -1.
  int find(std::string_view k) const {
    if (k.empty() || static_cast<unsigned char>(k[0]) >= 128) return -1;
    for (int i = first[static_cast<unsigned char>(k[0])]; i >= 0; i = next[i]) {
      if (same(keys[i].name, k)) return i;
    }
    return -1;
  }

 private:
  // Byte by byte: keys are a few letters, too short to be worth a call to memcmp.
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 1; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
};

inline constexpr Key<Msg> msgKeys[] = {
    {"t", &Msg::T},
    {"name", &Msg::Name, true},
    {"animal", &Msg::Animal, true},
    {"token", &Msg::Token, true},
    {"d", &Msg::D, true},
    {"seq", &Msg::Seq, true},
    {"id", &Msg::ID, true},
    {"host", &Msg::Host, true},
    {"room", &Msg::Room, true},
    {"phase", &Msg::Phase, true},
    {"players", &Msg::Players, true},
    {"w", &Msg::W, true},
    {"h", &Msg::H, true},
    {"cells", &Msg::Cells, true},
    {"pos", &Msg::Pos, true},
    {"ch", &Msg::Ch, true},
    {"text", &Msg::Text, true},
    {"elapsed", &Msg::Elapsed, true},
    {"meets", &Msg::Meets, true},
};

inline constexpr Key<PlayerInfo> playerKeys[] = {
    {"id", &PlayerInfo::ID},         {"name", &PlayerInfo::Name},   {"animal", &PlayerInfo::Animal},
    {"online", &PlayerInfo::Online}, {"score", &PlayerInfo::Score}, {"group", &PlayerInfo::Group},
};

inline constexpr Key<Position> positionKeys[] = {
    {"i", &Position::ID},        {"x", &Position::X},     {"y", &Position::Y},
    {"g", &Position::Group},     {"s", &Position::Score}, {"o", &Position::Online},
    {"q", &Position::Seq, true},
};

inline constexpr Key<Change> changeKeys[] = {
    {"x", &Change::X}, {"y", &Change::Y}, {"c", &Change::C}};

inline constexpr Key<Meet> meetKeys[] = {{"a", &Meet::A}, {"b", &Meet::B}, {"at", &Meet::At}};

// Addr is never on the wire.
inline constexpr Key<RoomInfo> roomKeys[] = {
    {"name", &RoomInfo::Name},
    {"port", &RoomInfo::Port},
    {"players", &RoomInfo::Players},
    {"phase", &RoomInfo::Phase},
};

// f(the field of r), whatever its type; r may be const. A chain of tests rather than
// std::visit's table of calls, which the compiler can see through: a tick line has thousands
// of fields.
template <typename R, typename F>
bool apply(R& r, const Field<std::remove_const_t<R>>& field, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    // Stops at the field's own type, whose call decides ok.
    (void)((field.index() == I && (ok = f(r.**std::get_if<I>(&field)), true)) || ...);
    return ok;
  }
  (std::make_index_sequence<std::variant_size_v<Field<std::remove_const_t<R>>>>());
}

inline constexpr Table msg{msgKeys};
inline constexpr Table player{playerKeys};
inline constexpr Table position{positionKeys};
inline constexpr Table change{changeKeys};
inline constexpr Table meet{meetKeys};
inline constexpr Table room{roomKeys};

// The table of the records that come in lists.
template <typename R>
constexpr const auto& tableOf() {
  if constexpr (std::is_same_v<R, PlayerInfo>) {
    return player;
  } else if constexpr (std::is_same_v<R, Position>) {
    return position;
  } else if constexpr (std::is_same_v<R, Change>) {
    return change;
  } else {
    static_assert(std::is_same_v<R, Meet>);
    return meet;
  }
}

}  // namespace tmavina::proto::fields
