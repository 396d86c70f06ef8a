// What the room and the player's side share below the game: this computer's network interfaces
// and addresses as text. No Asio here; io.h has the parts that need it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmavina::net {

// One address of a network interface, as the system lists it.
struct IfAddr {
  std::string Iface;
  bool Up = false;
  bool Broadcast = false;              // the interface can broadcast
  std::vector<std::uint8_t> IP;        // raw bytes: 4 for IPv4, 16 for IPv6, none for neither
  std::array<std::uint8_t, 4> Mask{};  // IPv4 only
};

// Every entry of every interface, in the system's order; empty on error.
std::vector<IfAddr> InterfaceAddrs();

// This computer's IPv4 addresses for players who type them, interface by interface: no
// loopback, no interface that is down and no virtual one (IPv4-mapped IPv6 counts as IPv4).
std::vector<std::string> PlayerIPs(const std::vector<IfAddr>& addrs);
std::vector<std::string> PlayerIPs();

// Every IPv4 address that is not a loopback one, whatever the interface: how the room finder
// recognises the own room.
std::vector<std::string> OwnIPs(const std::vector<IfAddr>& addrs);

// 255.255.255.255, 127.0.0.1, then the directed broadcast address of every IPv4 address of every
// interface that is up and can broadcast.
std::vector<std::string> BroadcastAddrs(const std::vector<IfAddr>& addrs);

// The host part of "host:port"; the whole text when it has no port ("[::1]", "server", ":4747").
std::string HostOf(std::string_view addr);

}  // namespace tmavina::net
