// What the room and the player's side share below the game: this computer's network interfaces,
// addresses as text, and a "host:port" text split into its host and port. No Asio here; io.h
// has the parts that need it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// An address split into its host and its port.
struct HostAndPort {
  std::string Host;                   // an IPv6 address without its brackets
  std::optional<std::uint16_t> Port;  // nothing when the text gives none

  bool operator==(const HostAndPort&) const = default;
};

// Splits an address as a player types it or AddrText writes it: "host", "host:port", an IPv6
// address bare ("::1", "fe80::1%eth0", never with a port) or in brackets ("[::1]",
// "[::1]:4747"). Nothing when there is no host, a bracket is unmatched or the port is empty,
// not a decimal number or above 65535.
std::optional<HostAndPort> SplitHostPort(std::string_view addr);

// The host part of "host:port" as written, brackets and all ("[::1]:4747" gives "[::1]"); the
// whole text when it gives no port or cannot be split ("::1", "server", ":4747").
std::string HostOf(std::string_view addr);

}  // namespace tmavina::net
