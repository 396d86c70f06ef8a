// The player's terminal interface from inside: one record with the whole interface state, the
// loop that redraws it, the keys of every screen, and founding, joining and leaving a room.
// Internal to the interface (run.h is what the program calls): only the files of ui/ and their
// tests and benchmarks include it, so its functions, members and constants are lower-case.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/finder.h"
#include "proto/proto.h"
#include "server/server.h"
#include "term/screen.h"

namespace tmavina::ui {

// The look of the whole program: made once, never changed.
inline constexpr term::Style styleNormal{term::Palette(15), term::Palette(0), false};
inline constexpr term::Style styleTitle = styleNormal.Foreground(term::Rgb(0xf0be50)).WithBold();
inline constexpr term::Style styleHint = styleNormal.Foreground(term::Palette(8));
inline constexpr term::Style styleHighlight =
    styleNormal.Background(term::Rgb(0x46783c)).WithBold();
inline constexpr term::Style styleAlert = styleNormal.Foreground(term::Rgb(0xff6e5a)).WithBold();
inline constexpr term::Style styleUnseen{term::Rgb(0x462d19), term::Rgb(0x23160c), false};
inline constexpr term::Style styleSoil{term::Rgb(0xaa6e37), term::Rgb(0x5f3c1e), false};
inline constexpr term::Style styleRock{term::Rgb(0x9696a0), term::Rgb(0x5a5a64), false};
inline constexpr term::Style styleOpen{term::Palette(15), term::Rgb(0x0f0a05), false};
inline constexpr term::Style styleCrystal{term::Rgb(0x5ae6ff), term::Rgb(0x5f3c1e), true};
inline constexpr term::Style styleSensed{term::Rgb(0xffe65a), term::Rgb(0x5f3c1e), true};

inline constexpr std::uint32_t groupColors[8] = {0xe65050, 0x50a0f0, 0x5ac85a, 0xe6aa28,
                                                 0xc864dc, 0x3cc8be, 0xf0823c, 0xaaaaf0};
inline constexpr std::uint32_t radarColors[6] = {0x78aaff, 0x96d2ff, 0xc8c8c8,
                                                 0xffc850, 0xff8232, 0xff3c28};

// The text itself when it has at most n code points, else its first n - 1 and "…".
std::string clip(std::string_view s, std::size_t n);
// A text field: one blank, the typed text, the cursor, then blanks until text and cursor make
// width code points.
std::string field(const std::vector<char32_t>& typed, std::size_t width);
// The last n entries (all of them when there are fewer).
template <typename T>
std::vector<T> lastN(const std::vector<T>& list, std::size_t n) {
  if (list.size() <= n) return list;
  return std::vector<T>(list.end() - static_cast<std::ptrdiff_t>(n), list.end());
}
// The first cell of the map to show so that desired is in view, or a negative origin that
// centres a map smaller than the view.
std::int64_t clampView(std::int64_t desired, std::int64_t size, std::int64_t view);

// Drawing shared by the player's screens and the guide's overview.

// Puts the text from (x, y) on; returns the column after it. Control characters and broken
// bytes take a column each, as U+FFFD.
int put(term::Screen& screen, int x, int y, std::string_view s, term::Style st);
// The text centred between the columns left and left + width (rounded toward left).
void center(term::Screen& screen, int left, int width, int y, std::string_view s, term::Style st);
// An animal as a picture or as its two letters.
std::string_view animalLabel(bool pictures, std::string_view key);
// How the game draws one map cell: two columns of text in a style.
struct tile {
  std::string_view text;
  term::Style st;
};
tile cellTile(proto::Cell c);
inline constexpr tile unseenTile{"▓▓", styleUnseen};
// The colour of a group, whatever its number.
std::uint32_t groupColor(std::int64_t group);
// An animal standing on the map, on its group's colour.
term::Style playerStyle(std::int64_t group, bool pictures);
// Players as the lobby lists them: up to three columns of 24, each an animal and a name, offline
// ones in grey, own in gold; rows from top on, none at bottom or below. Whoever does not fit is
// counted on the last place ("… a další N").
void drawPlayerGrid(term::Screen& screen, bool pictures, std::span<const proto::PlayerInfo> players,
                    std::optional<std::int64_t> own, int left, int width, int top, int bottom);
// A question the whole screen waits for: three rows of bold black on the alert's red, across
// the middle. q carries its own padding.
void drawQuestion(term::Screen& screen, std::string_view q);

// What the interface reaches outside itself. The defaults are the real ones; tests replace
// them to run on free ports, with a fixed clock and a room finder of their own.
struct Env {
  std::function<std::unique_ptr<client::Finder>()> newFinder;  // null: client::NewFinder()
  int gamePort = proto::GamePort;                              // of a founded room; 0: any
  int probePort = proto::ProbePort;
  std::function<std::optional<std::string>()> newToken;  // null: the system's random source
  std::function<std::int64_t()> seeds;                   // of a founded room; null: the clock
  std::shared_ptr<client::Clock> clock;                  // for clients; null: the steady clock
  std::function<std::int64_t()> wallMillis;              // Unix time in ms; null: the system's
  // This computer's addresses for players; null: net::PlayerIPs().
  std::function<std::vector<std::string>()> playerIPs;
  // Connects to a room; null: client::Dial.
  using Dialer = std::function<std::pair<std::unique_ptr<client::Client>, std::error_code>(
      const std::string& addr, const std::string& name, const std::string& animal,
      const std::string& token, client::DialOptions opts)>;
  Dialer dial;
  // An environment variable in UTF-8, nothing when it is not set; null: sys::Environment.
  std::function<std::optional<std::string>(const char* name)> environment;
};

enum class Mode { Name, Rooms, Addr, Play };

// An entry of the rooms screen: a room by its address, or one of the two entries below the rooms
// (founding a room, typing an address).
struct entry {
  enum class kind { room, founding, address };
  kind k = kind::address;
  std::string addr;  // of a room
};
// The entry at index i of the rooms screen showing list: the rooms, then founding, then the
// address.
entry entryAt(std::span<const proto::RoomInfo> list, int i);

// Notices the player can meet.
inline constexpr char noticeBroken[] = "Spojení se serverem se přerušilo.";
inline constexpr char noticeHostFailed[] =
    "Místnost nejde založit – na tomhle počítači už jedna běží?";
inline constexpr char noticeNoToken[] =
    "Místnost nejde založit – systém nedal náhodný klíč zakladatele.";
std::string noticeDial(const std::string& addr);
// What the notice row says while join waits for the connection.
std::string noticeConnecting(const std::string& addr);

// The interface's whole state; used by the interface thread alone.
struct App {
  App(term::Screen& screen, bool pictures, Env env = {});

  term::Screen& screen;
  const bool pictures;
  Mode mode = Mode::Name;
  std::vector<char32_t> name;
  int animal = 0;
  std::unique_ptr<client::Finder> finder;
  // The selected entry of the rooms screen, as an index into what the last fetch listed (see
  // follow).
  int sel = 0;
  // The entry the player last chose with ↑ or ↓ on this visit of the rooms screen; none while no
  // key has chosen one.
  std::optional<entry> chosen;
  // The entry selected after the last fetch, and its index then: where a chosen room that is gone
  // left the selection.
  entry shown;
  int shownAt = 0;
  std::vector<char32_t> addr;
  std::unique_ptr<client::Client> client;
  std::unique_ptr<server::Server> server;
  std::string token;
  std::vector<std::string> hostIPs;  // where others reach the founded room, as of founding it
  std::string notice;
  std::string connecting;  // the address join is dialling, shown in place of the notice
  bool ask = false;
  Env env;

  // What the screen shows, so that the loop draws only when that changes.
  bool stale = true;                          // a key or a resize changed what to show
  std::shared_ptr<const client::View> drawn;  // the client's view last drawn
  std::vector<proto::RoomInfo> listed;        // the rooms last drawn
  std::optional<std::int64_t> changesAt;      // when what is drawn changes by itself (wallMillis)
  bool blinking = false;                      // drawGame drew a sensed animal, which blinks
  std::int64_t frames = 0;                    // frames composed so far

  // Handles one key; false when the interface must end (Ctrl+C).
  bool key(const term::Event& ev);
  // Draws the screen of the current mode and shows it.
  void draw();
  // Whether the screen must be drawn again: after a key or a resize, a new view from the
  // client, a new list of rooms, or when something drawn changes by itself.
  bool due();
  // How long the loop may wait for an event before due must be asked again.
  std::chrono::milliseconds idle();
  // Sets sel after a fetch of the rooms: to the entry chosen by key while it is listed; to the
  // room that took a gone chosen room's place, or the last room, or the address; with no key
  // choice to the first room, or the address when there is none. Founding is selected only
  // when chosen.
  void follow(std::span<const proto::RoomInfo> list);
  // To the rooms screen, on a new visit: no entry chosen yet.
  void openRooms();
  void host();
  void join(const std::string& address, const std::string& tok);
  void leave(const std::string& why);

  // Primitives.
  int put(int x, int y, std::string_view s, term::Style st);
  void center(int y, std::string_view s, term::Style st);
  // The notice row of the rooms and address screens.
  void drawNotice(int y);
  std::string_view animalLabel(const proto::Animal& a) const;
  std::string_view animalLabel(std::string_view key) const;

  // Screens; the play screens draw one view of the client.
  void drawLogo(int y);
  void drawName(int w, int h);
  void drawRooms(int w, int h);
  void drawAddr(int w, int h);
  void drawLobby(const client::View& c, int w, int h);
  void drawGame(const client::View& c, int w, int h);
  void drawHUD(const client::View& c, int w, int h, const proto::Position& own);
  void drawMeets(const client::View& c, int x0, int x1, int h);
  void drawFlashes(const client::View& c, int center);
  void drawEnd(const client::View& c, int w, int h);
  void drawAsk();

  std::int64_t wallMillis() const;

 private:
  void keyName(const term::Event& ev);
  void keyRooms(const term::Event& ev);
  void keyAddr(const term::Event& ev);
  void keyPlay(const term::Event& ev);
  // Hands a step to the client, whose next view shows it.
  void move(const proto::Dir& d);
  bool stepped = false;  // the key being handled was a step
  std::vector<proto::RoomInfo> rooms();
  // One pass of draw; false when the connection was found broken.
  bool drawOnce();
};

// The title art: two rows of 27 columns.
extern const char* const logoArt[2];

// The loop of RunUI on a given screen, for tests. Returns the signal to end the program by, or 0.
int loop(App& u);

// The signal an interrupt leaves the program to end by once it has tidied up: SIGTERM, SIGHUP and
// their kin, so that whoever started it sees why it ended; none (0) for SIGINT, which ends it as
// Ctrl+C does, nor for a terminal that went away.
int endingSignal(const term::Event& ev);

}  // namespace tmavina::ui
