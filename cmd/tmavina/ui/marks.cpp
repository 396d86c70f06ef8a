// What tells the overview's groups and players apart without colour: a letter for every group of
// a round, and who is offline now.
#include <algorithm>
#include <set>

#include "cmd/tmavina/ui/overview.h"
#include "net/net.h"

namespace tmavina::ui {

namespace {

constexpr std::string_view letterOrder =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

void groupLetters::follow(std::uint64_t r, std::span<const proto::Position> pos) {
  if (r != round) {
    round = r;
    of.clear();
    given.reset();
  }
  std::set<std::int64_t> alive;
  for (const proto::Position& p : pos) alive.insert(p.Group);
  std::erase_if(of, [&](const auto& e) { return !alive.contains(e.first); });
  // Numbers that appear together get their letters in the order of the numbers.
  for (std::int64_t g : alive) {
    if (of.contains(g)) continue;
    std::bitset<letterCount> held;
    for (const auto& [num, l] : of) held.set(l);
    std::size_t pick = letterCount;
    // A letter nobody had in this round yet; when they have all been given, one given back.
    for (std::size_t i = 0; i < letterCount && pick == letterCount; ++i) {
      if (!given.test(i)) pick = i;
    }
    for (std::size_t i = 0; i < letterCount && pick == letterCount; ++i) {
      if (!held.test(i)) pick = i;
    }
    if (pick == letterCount) continue;
    given.set(pick);
    of[g] = static_cast<std::uint8_t>(pick);
  }
}

char groupLetters::letter(std::int64_t group) const {
  auto it = of.find(group);
  return it == of.end() ? '#' : letterOrder[it->second];
}

void dropouts::follow(std::span<const proto::PlayerInfo> players) {
  std::set<std::int64_t> offline;
  for (const proto::PlayerInfo& p : players) {
    if (!p.Online) offline.insert(p.ID);
  }
  std::erase_if(ids, [&](std::int64_t id) { return !offline.contains(id); });
  for (std::int64_t id : ids) offline.erase(id);
  // Whoever is left went offline since the last look.
  ids.insert(ids.begin(), offline.begin(), offline.end());
}

std::string logRow(std::string_view line, bool pictures) {
  constexpr std::string_view came = "Přišel: ";
  // Only a newcomer's line has an animal and a connection: "Přišel: <animal> <name> (<addr>)".
  if (!line.starts_with(came) || !line.ends_with(")")) return std::string(line);
  std::string_view rest = line.substr(came.size());
  std::string out(came);
  for (const proto::Animal& a : proto::Animals) {
    if (!pictures && rest.starts_with(std::string(a.Picture) + " ")) {
      out += a.Letters;
      rest.remove_prefix(a.Picture.size());
      break;
    }
  }
  std::size_t open = rest.rfind(" (");
  if (open == std::string_view::npos) return out + std::string(rest);
  std::string_view addr = rest.substr(open + 2, rest.size() - open - 3);
  return out + std::string(rest.substr(0, open)) + " (" + net::HostOf(addr) + ")";
}

}  // namespace tmavina::ui
