// The player's terminal interface from inside: what every mode shares, the modes' interface, the
// loop that redraws the current one, and founding, joining and leaving a room.
// Internal to the interface (run.h is what the program calls): only the files of ui/ and their
// tests and benchmarks include it, so its functions, members and constants are lower-case.
#pragma once

#include <chrono>
#include <concepts>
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
// Takes the last typed character off a text field.
void backspace(std::vector<char32_t>& typed);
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

// Notices the player can meet.
inline constexpr char noticeBroken[] = "Spojení se serverem se přerušilo.";
inline constexpr char noticeHostFailed[] =
    "Místnost nejde založit – na tomhle počítači už jedna běží?";
inline constexpr char noticeNoToken[] =
    "Místnost nejde založit – systém nedal náhodný klíč zakladatele.";
std::string noticeDial(const std::string& addr);
// What the notice row says while join waits for the connection.
std::string noticeConnecting(const std::string& addr);

struct App;

// One mode of the interface, a screen with its keys: what only it keeps, its keys, its drawing,
// and what changes it without a key. App keeps every mode it has shown for the rest of the run,
// so that what one holds (a typed address) waits for the next visit.
struct mode {
  explicit mode(App& a) : app(a) {}
  mode(const mode&) = delete;
  mode& operator=(const mode&) = delete;
  virtual ~mode() = default;

  // On every visit, as the mode is shown.
  virtual void enter() {}
  // Handles a key other than Ctrl+C; false when the key changes nothing the next frame would show
  // by itself (a step, which shows through the client's next view).
  virtual bool key(const term::Event& ev) = 0;
  // Draws on the cleared w × h screen; returns when what it drew changes by itself (wallMillis),
  // none when only a key or news change it. A mode may give the screen up while drawing (a broken
  // connection); the mode shown then is drawn in the same frame.
  virtual std::optional<std::int64_t> draw(int w, int h) = 0;
  // Whether news that came meanwhile (a view of the client, the finder's list) change what it drew.
  virtual bool changed() { return false; }
  // How long the loop may wait before changed is asked again: not every news wakes the loop.
  virtual std::chrono::milliseconds look() const { return std::chrono::seconds(1); }

 protected:
  App& app;
};

// What every mode reaches: the screen, the player, the room finder, the connection and a founded
// room, the notice row, and the loop's bookkeeping. Used by the interface thread alone.
struct App {
  App(term::Screen& screen, bool pictures, Env env = {});

  term::Screen& screen;
  const bool pictures;
  Env env;
  // The player as typed on the name screen; the rooms screen shows them, joining sends them.
  std::vector<char32_t> name;
  int animal = 0;
  std::unique_ptr<client::Finder> finder;  // from leaving the name screen on
  std::unique_ptr<client::Client> client;
  std::unique_ptr<server::Server> server;
  std::string token;
  std::vector<std::string> hostIPs;  // where others reach the founded room, as of founding it
  std::string notice;
  std::string connecting;  // the address join is dialling, shown in place of the notice

  // What the screen shows, so that the loop draws only when that changes.
  bool stale = true;                      // a key or a resize changed what to show
  std::optional<std::int64_t> changesAt;  // when what is drawn changes by itself (wallMillis)
  std::int64_t frames = 0;                // frames composed so far

  // Handles one key; false when the interface must end (Ctrl+C).
  bool key(const term::Event& ev);
  // Draws the screen of the current mode and shows it.
  void draw();
  // Whether the screen must be drawn again: after a key or a resize, news for the current mode,
  // or when something drawn changes by itself.
  bool due();
  // How long the loop may wait for an event before due must be asked again.
  std::chrono::milliseconds idle();

  // The mode of type M: made the first time it is asked for, then kept.
  template <std::derived_from<mode> M>
  M& modeOf() {
    for (const auto& m : modes) {
      if (auto* found = dynamic_cast<M*>(m.get())) return *found;
    }
    auto made = std::make_unique<M>(*this);
    M& m = *made;
    modes.push_back(std::move(made));
    return m;
  }
  // Shows the mode of type M from the next frame on.
  template <std::derived_from<mode> M>
  void show() {
    M& m = modeOf<M>();
    current = &m;
    m.enter();
  }
  template <std::derived_from<mode> M>
  bool showing() const {
    return dynamic_cast<const M*>(current) != nullptr;
  }

  // Founds a room on this computer, or goes back into the one founded before, and joins it.
  void host();
  // Dials the room at address and plays in it; on failure the notice says so.
  void join(const std::string& address, const std::string& tok);
  // Closes the connection and goes back to the rooms with why in the notice.
  void leave(const std::string& why);

  // Primitives.
  int put(int x, int y, std::string_view s, term::Style st);
  void center(int y, std::string_view s, term::Style st);
  // The notice row of the rooms and address screens.
  void drawNotice(int y);
  // The title art with the motto below it, from row y.
  void drawLogo(int y);
  std::string_view animalLabel(const proto::Animal& a) const;
  std::string_view animalLabel(std::string_view key) const;

  std::int64_t wallMillis() const;

 private:
  // Draws the current mode on a cleared screen.
  void compose();
  std::vector<std::unique_ptr<mode>> modes;
  mode* current = nullptr;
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
