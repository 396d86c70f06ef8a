// The guide's overview of a room, for a projector: the whole map scaled to the terminal, the
// groups, meetings and crystals beside it, the end of a round, and its replay. Internal to the
// interface like ui.h; run.h has what the program calls.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/tmavina/ui/ui.h"
#include "game/grid.h"
#include "server/record.h"

namespace tmavina::ui {

// A round followed through its recording: the map as the ticks applied so far left it, the
// cells some player has had in sight, and the recorded players as those ticks left them.
// Applying a tick costs what the tick holds, never the whole recording.
struct track {
  std::uint64_t round = 0;  // the round followed; 0: none
  game::Grid map;           // Seen: a player has been close enough to see the cell
  std::size_t ticks = 0;    // ticks applied
  // In the recording's order of players: each as its events left it, and where the last tick
  // applied placed it (only the players that tick has).
  std::vector<proto::PlayerInfo> infos;
  std::vector<proto::Position> pos;
  std::size_t meets = 0;  // the recording's first meetings, those of the ticks applied

  // Back to the map r's round started on, before its first tick.
  void reset(const server::Recording& r);
  // Applies r's ticks up to (not including) tick upto, or all it has when that is fewer. A
  // recording of another round is followed from its start.
  void advance(const server::Recording& r, std::size_t upto);
  void follow(const server::Recording& r) { advance(r, r.Ticks.size()); }

 private:
  void apply(const server::Recording& r, std::size_t k);
};

// A letter for every group of a round, so that groups can be told apart without colour: A to Z,
// a to z, then digits, given to a group number when it first shows and kept while the number
// lives on. Merged groups keep the letter of the number they keep.
struct groupLetters {
  static constexpr std::size_t letterCount = 62;
  std::uint64_t round = 0;
  std::map<std::int64_t, std::uint8_t> of;  // group number: index of its letter
  std::bitset<letterCount> given;           // letters given in this round so far

  // The groups of the placed players of round r now.
  void follow(std::uint64_t r, std::span<const proto::Position> pos);
  // '#' for a group with no letter: more groups live than there are letters.
  char letter(std::int64_t group) const;
};

// The players offline now, the one who went last first.
struct dropouts {
  std::vector<std::int64_t> ids;
  void follow(std::span<const proto::PlayerInfo> players);
};

// A room's log line as the overview shows it: a newcomer's animal as letters unless pictures are
// drawn, and the connection's host without its port.
std::string logRow(std::string_view line, bool pictures);

// What one frame shows, whether the room now or a round replayed.
struct scene {
  std::string_view phase;  // proto::phase
  std::int64_t seconds = 0;
  std::span<const proto::PlayerInfo> players;  // in ID order
  std::span<const proto::Position> pos;
  std::span<const proto::Meet> meets;  // oldest first
  const track* map = nullptr;          // null: no map to show
  bool replay = false;
  const groupLetters* letters = nullptr;
  std::span<const std::int64_t> offline;  // newest first

  const proto::PlayerInfo* player(std::int64_t id) const;
  char letter(std::int64_t group) const { return letters ? letters->letter(group) : '#'; }
};

// The question before the room goes down.
inline constexpr char questionQuit[] = "  Opravdu vypnout místnost? (A = ano, N = ne)  ";
// The question before a running round is thrown away for a new one.
inline constexpr char questionNew[] = "  Začít nové kolo? Běžící kolo skončí. (A = ano, N = ne)  ";
inline constexpr char hintRunning[] = "Hra běží. Pro nové kolo zmáčkni N.";
inline constexpr char helpKeys[] =
    "Enter = spustit kolo · N = nové kolo · M = mapa · P = přehrát kolo · Q = vypnout";

// Recorded ticks per second of replay: the room ticks twenty times a second, the replay goes
// ten times faster.
inline constexpr std::int64_t replayTicksPerSecond = 200;

// The overview's whole state; used by one thread alone.
struct overview {
  overview(term::Screen& screen, bool pictures, std::string room, std::vector<std::string> addrs);

  term::Screen& screen;
  const bool pictures;
  const std::string room;
  const std::vector<std::string> addrs;  // where players connect; none: only this computer
  // The room as the overview reaches it; RunOverview binds these to a server, tests to data of
  // their own. watch copies the room and brings the recording up to date, start starts a round,
  // lastLog gives the newest log line and how many lines have come so far (null: none), millis a
  // steady clock in ms (null: the system's).
  std::function<server::Look(server::Recording&)> watch;
  std::function<void()> start;
  std::function<std::pair<std::string, std::uint64_t>()> lastLog;
  std::function<std::int64_t()> millis;

  server::Look look;
  server::Recording rec;
  track live;
  bool whole = false;  // the whole map, also what nobody has seen yet
  bool ask = false;
  bool askNew = false;  // a new round while one runs
  groupLetters letters;
  dropouts gone;
  std::optional<track> replay;  // the round being replayed, from replayFrom on
  std::int64_t replayFrom = 0;
  // A word to the guide in the log row, until the room logs something newer.
  std::string hint;
  std::uint64_t hintAt = 0;

  // Takes a new copy of the room and follows its recording.
  void refresh();
  // Handles one key; false when the program must end.
  bool key(const term::Event& ev);
  // Composes the frame and shows it.
  void draw();

  // Parts of the frame; aw × ah is the map area from row 2 on, left of the panel.
  scene current();
  void drawTop(const scene& s, int w);
  void drawMap(const scene& s, int aw, int ah);
  void drawLobby(const scene& s, int aw, int ah);
  // Where players connect, large; returns the row after it.
  int drawAddress(int aw, int top);
  void drawPanel(const scene& s, int x0, int x1, int y1);
  void drawEnd(const scene& s, int aw, int ah);

 private:
  std::int64_t now() const;
  void say(std::string text);
  void startReplay();
  // The players of the replay in ID order, and its clock, for current().
  std::vector<proto::PlayerInfo> replayPlayers;
  groupLetters replayLetters;
  dropouts replayGone;
};

// The overview's loop on a given screen until the guide ends it or an interrupt comes; for
// RunOverview and tests. Returns the signal to end the program by (endingSignal), or 0.
int overviewLoop(overview& o);

}  // namespace tmavina::ui
