// The room as the guide's overview follows it: what it copies of the room each frame, and the
// round kept tick by tick, for following it live and replaying it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proto/proto.h"

namespace tmavina::server {

// One round as it was played. Positions are kept for every tick, two bytes a coordinate, so that
// a round of 512 players and ten minutes takes about 25 MB; everything else only as it changes.
struct Recording {
  std::uint64_t Round = 0;  // which round of the room this is, from 1; 0: none yet
  std::int64_t W = 0;
  std::int64_t H = 0;
  std::vector<proto::Cell> Start;  // the map as the round started, the first caves dug

  // The players in the order their positions are kept in every tick: those placed when the
  // round started in ID order, then whoever came later. Infos holds each one as first recorded
  // (name, animal, and the group, score and online flag it had then).
  std::vector<std::int64_t> IDs;
  std::vector<proto::PlayerInfo> Infos;

  // A player whose group, score or online flag changed at a tick, with its new values.
  struct Event {
    std::uint32_t Player = 0;  // index into IDs
    std::int64_t Group = 0;
    std::int64_t Score = 0;
    bool Online = false;
    bool operator==(const Event&) const = default;
  };
  // What one tick added. Each field is where that tick's part ends in the lists below; its
  // part begins where the previous tick's ends (at 0 for the first tick).
  struct Tick {
    std::uint32_t Players = 0;  // this tick has the positions of IDs[0 .. Players) ...
    std::uint64_t XY = 0;       // ... in XY, ending here
    std::uint32_t Changes = 0;
    std::uint32_t Events = 0;
    std::uint32_t Meets = 0;
    bool operator==(const Tick&) const = default;
  };
  std::vector<Tick> Ticks;
  std::vector<std::int16_t> XY;  // x, y of IDs[0], x, y of IDs[1], ... tick after tick
  std::vector<proto::Change> Changes;
  std::vector<Event> Events;
  std::vector<proto::Meet> Meets;

  // Appends a later part of the same round: its ticks with their ends moved along, their lists,
  // and the players it added (later.IDs continue these; its player counts and indices are the
  // round's own). later.Start, W and H are ignored.
  void Append(Recording&& later);
};

// One copy of the room for the overview, taken under the room's lock.
struct Look {
  std::string Phase;         // proto::phase
  std::int64_t Seconds = 0;  // in a round: since its start; after it: how long it took
  std::vector<proto::PlayerInfo> Players;  // everybody in the room, by ID, with live scores
  std::vector<proto::Position> Pos;        // the placed players as the last tick left them
  std::vector<proto::Meet> Meets;          // the meetings of the current or last round
};

}  // namespace tmavina::server
