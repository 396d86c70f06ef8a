// Shared by the interface suites: an interface on an in-memory screen with a fixed wall clock and
// an environment of its own, and key events.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cmd/tmavina/ui/address.h"
#include "cmd/tmavina/ui/name.h"
#include "cmd/tmavina/ui/play.h"
#include "cmd/tmavina/ui/rooms.h"
#include "cmd/tmavina/ui/ui.h"
#include "term/memory_screen.h"
#include "text/text.h"

namespace tmavina::ui {

inline term::Event Rune(char32_t ch) {
  return {term::Event::Kind::Key, term::Key::Rune, ch};
}
inline term::Event Press(term::Key k) {
  return {term::Event::Kind::Key, k, 0};
}

// The first column of text on row y, or -1 when the row does not hold it.
inline int ColumnOf(const term::MemoryScreen& s, int y, std::string_view text) {
  auto want = text::Decode(text);
  int w = s.Size().first;
  for (int x = 0; x < w; ++x) {
    int cx = x;
    std::size_t i = 0;
    for (; i < want.size() && cx < w; ++i) {
      if (s.At(cx, y) != want[i]) break;
      cx += cx + 1 < w && s.Continuation(cx + 1, y) ? 2 : 1;
    }
    if (i == want.size()) return x;
  }
  return -1;
}

// The row that holds text, or -1.
inline int RowOf(const term::MemoryScreen& s, std::string_view text) {
  for (int y = 0; y < s.Size().second; ++y) {
    if (ColumnOf(s, y, text) >= 0) return y;
  }
  return -1;
}

// The animals' keys in the order of the table, spelled out so that a change there shows.
inline const char* const AnimalKeys[] = {"mravenec", "zizala", "jezevec", "mys",
                                         "kralik",   "krecek", "liska",   "jezek"};

// Players 1..n named "Hráč i", online, each with the next animal and in a group of their own.
inline std::vector<proto::PlayerInfo> SomePlayers(int n) {
  std::vector<proto::PlayerInfo> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back({.ID = i,
                   .Name = "Hráč " + std::to_string(i),
                   .Animal = AnimalKeys[(i - 1) % 8],
                   .Online = true,
                   .Group = i});
  }
  return out;
}

class UITest : public ::testing::Test {
 protected:
  std::int64_t now = 1'700'000'000'000;  // Unix ms, a whole second
  std::unique_ptr<term::MemoryScreen> scr;
  std::unique_ptr<App> u;
  // The environment the interface reads, instead of the process's.
  std::map<std::string, std::string> vars;

  void SetUp() override { make(80, 24); }
  void make(int w, int h, bool pictures = false, Env env = {}) {
    u.reset();
    scr = std::make_unique<term::MemoryScreen>(w, h);
    if (!env.wallMillis) env.wallMillis = [this] { return now; };
    if (!env.environment)
      env.environment = [this](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      };
    if (!env.newFinder)
      env.newFinder = [] {
        // Probes go nowhere, so the list stays empty unless a test answers them.
        return client::NewFinder(
            {.ProbePort = 9, .Targets = [] { return std::vector<std::string>{}; }});
      };
    u = std::make_unique<App>(*scr, pictures, std::move(env));
  }
  void type(std::string_view s) {
    for (char32_t c : text::Decode(s)) u->key(Rune(c));
  }
  std::string row(int y) const { return scr->Row(y); }
  std::string nameText() const { return text::Encode(u->name); }
  // What the modes keep, whether or not they show now.
  int& sel() { return u->modeOf<roomsMode>().sel; }
  std::vector<char32_t>& addr() { return u->modeOf<addressMode>().typed; }
  bool& ask() { return u->modeOf<playMode>().ask; }
};

}  // namespace tmavina::ui
