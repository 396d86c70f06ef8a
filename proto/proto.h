// What server, client and room finder agree on: cells, directions, animals, ports, the wire
// records and the JSON-lines codec.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tmavina::proto {

inline constexpr int GamePort = 4747;   // TCP, the game
inline constexpr int ProbePort = 4748;  // UDP, room discovery
// What a room finder sends to the probe port, exactly these bytes; a room answers with
// EncodeRoom.
inline constexpr std::string_view Probe = "TMAVINA?";

// The kinds of message (the "t" of a line). Plain arrays, so that they compare with and build a
// std::string alike; a misspelt name does not compile where a misspelt literal never matches.
namespace kind {
inline constexpr char Hello[] = "hello";
inline constexpr char Step[] = "step";
inline constexpr char Start[] = "start";
inline constexpr char Welcome[] = "welcome";
inline constexpr char Lobby[] = "lobby";
inline constexpr char Tick[] = "tick";
inline constexpr char Text[] = "msg";
inline constexpr char Met[] = "met";
inline constexpr char End[] = "end";
}  // namespace kind

// The phases of a room.
namespace phase {
inline constexpr char Lobby[] = "lobby";
inline constexpr char Game[] = "game";
inline constexpr char End[] = "end";
}  // namespace phase

// A room's phase as the room keeps it and the client mirrors it; the wire carries its text.
enum class Phase : std::uint8_t { Lobby, Game, End };
// The wire text of a phase.
const char* PhaseText(Phase p);
// The phase a wire text names; nothing for a text no room sends.
std::optional<Phase> PhaseOf(std::string_view text);

using Cell = std::uint8_t;
inline constexpr Cell Soil = 0;
inline constexpr Cell Open = 1;
inline constexpr Cell Rock = 2;
inline constexpr Cell Crystal = 3;

struct Dir {
  std::string_view Key;
  int DX;
  int DY;
};

inline constexpr std::array<Dir, 4> Dirs{{
    {"u", 0, -1},
    {"d", 0, 1},
    {"l", -1, 0},
    {"r", 1, 0},
}};

// The direction with exactly this key, or nullptr.
const Dir* DirByKey(std::string_view key);

struct Animal {
  std::string_view Key;
  std::string_view Name;
  std::string_view Picture;
  std::string_view Letters;
};

inline constexpr std::array<Animal, 8> Animals{{
    {"mravenec", "Mravenec", "🐜", "Mr"},
    {"zizala", "Žížala", "🪱", "Žž"},
    {"jezevec", "Jezevec", "🦡", "Jz"},
    {"mys", "Myš", "🐭", "My"},
    {"kralik", "Králík", "🐰", "Kr"},
    {"krecek", "Křeček", "🐹", "Kř"},
    {"liska", "Liška", "🦊", "Li"},
    {"jezek", "Ježek", "🦔", "Jž"},
}};

// The row whose key matches byte for byte; the first row when none does.
const Animal& AnimalByKey(std::string_view key);

struct PlayerInfo {
  std::int64_t ID = 0;
  std::string Name;
  std::string Animal;
  bool Online = false;
  std::int64_t Score = 0;
  std::int64_t Group = 0;
  bool operator==(const PlayerInfo&) const = default;
};

struct Position {
  std::int64_t ID = 0;
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Group = 0;
  std::int64_t Score = 0;
  bool Online = false;
  std::int64_t Seq = 0;
  bool operator==(const Position&) const = default;
};

struct Change {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  Cell C = Soil;
  bool operator==(const Change&) const = default;
};

struct Meet {
  std::int64_t A = 0;
  std::int64_t B = 0;
  std::int64_t At = 0;
  bool operator==(const Meet&) const = default;
};

struct RoomInfo {
  std::string Name;
  std::int64_t Port = 0;
  std::int64_t Players = 0;
  std::string Phase;
  std::string Addr;  // never on the wire; the finder fills it in
  bool operator==(const RoomInfo&) const = default;
};

struct Msg {
  std::string T;
  std::string Name;
  std::string Animal;
  std::string Token;
  std::string D;
  std::int64_t Seq = 0;
  std::int64_t ID = 0;
  bool Host = false;
  std::string Room;
  std::string Phase;
  std::vector<PlayerInfo> Players;
  std::int64_t W = 0;
  std::int64_t H = 0;
  std::vector<Cell> Cells;
  std::vector<Position> Pos;
  std::vector<Change> Ch;
  std::string Text;
  std::int64_t Elapsed = 0;
  std::vector<proto::Meet> Meets;
  bool operator==(const Msg&) const = default;
};

// Limits of one line, line feed included.
inline constexpr std::size_t ServerLineMax = 65536;
inline constexpr std::size_t ClientLineMax = 4 * 1024 * 1024;

// The message as one JSON object, keys in wire order, zero fields left out; no line feed.
std::string Encode(const Msg& m);
// The same with its line feed, as it goes on the wire; built in place, never copied to add it.
std::string EncodeLine(const Msg& m);
// A "tick" of these positions and changes, exactly as EncodeLine writes it, line feed included:
// the line a room writes twenty times a second, written straight from the records.
std::string EncodeTickLine(const std::vector<Position>& pos, const std::vector<Change>& ch);
// One line (without its line feed) into a fresh Msg; nothing when the line is not a JSON object
// of the message's shape. DecodeFlat when it can, DecodeTree otherwise.
std::optional<Msg> Decode(std::string_view line);
// Through a full JSON tree: the reference for what a line means.
std::optional<Msg> DecodeTree(std::string_view line);
// One pass straight into the record, for the lines that come by the thousand. It gives up
// (nothing) on whatever it does not take in the plain form: any malformed line, duplicate keys,
// escaped keys, numbers with a fraction or exponent. Whatever it returns is exactly what
// DecodeTree returns for the line.
std::optional<Msg> DecodeFlat(std::string_view line);

// A step exactly as players send it, {"t":"step","d":"<key>","seq":<n>} with a key of Dirs and
// 0 <= n < 10^18, without building a message: the lines that come most often, handled with
// the least. Nothing for any other line, which Decode reads as usual; what it returns is what
// Decode gives for the line.
struct StepLine {
  const Dir* D = nullptr;
  std::int64_t Seq = 0;
};
std::optional<StepLine> DecodeStep(std::string_view line);

// The discovery reply: name, port, players, phase; Addr is never written.
std::string EncodeRoom(const RoomInfo& r);
std::optional<RoomInfo> DecodeRoom(std::string_view data);

std::string Base64Encode(const std::vector<Cell>& bytes);
std::optional<std::vector<Cell>> Base64Decode(std::string_view s);

}  // namespace tmavina::proto
