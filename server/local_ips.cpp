/*
 * Lists the machine's IPv4 addresses as dotted text. The overload without arguments gathers the
 * system's interfaces into Iface records, then hands them to the other overload, which makes no
 * system calls and does all the filtering and formatting. Addresses stay raw bytes in network
 * order until that last step.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "server/server.h"

namespace tmavina::server {

namespace {

// Bridges, containers, VMs and VPNs: addresses on them are no use to players in the room.
bool isVirtual(std::string_view name) {
  static constexpr std::array<std::string_view, 9> prefixes{
      "docker", "br-", "veth", "virbr", "vmnet", "vboxnet", "tailscale", "tun", "wg"};
  // Matches prefixes only: "docker0" and "br-1a2b" are virtual, but "br0" is not, as it lacks the
  // hyphen.
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

// The IPv4 address in raw bytes, also in its IPv4-mapped IPv6 form.
std::optional<std::array<std::uint8_t, 4>> ipv4(const std::vector<std::uint8_t>& a) {
  static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (a.size() == 4) return std::array<std::uint8_t, 4>{a[0], a[1], a[2], a[3]};
  if (a.size() == 16 && std::equal(mapped, mapped + 12, a.begin())) {
    return std::array<std::uint8_t, 4>{a[12], a[13], a[14], a[15]};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> LocalIPs(const std::vector<Iface>& ifaces) {
  std::vector<std::string> out;
  for (const Iface& i : ifaces) {
    if (!i.Up || isVirtual(i.Name)) continue;
    for (const auto& raw : i.Addrs) {
      auto v4 = ipv4(raw);
      // Loopback is recognised by its first byte, whatever the interface is called.
      if (!v4 || (*v4)[0] == 127) continue;
      out.push_back(std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." +
                    std::to_string((*v4)[2]) + "." + std::to_string((*v4)[3]));
    }
  }
  return out;
}

std::vector<std::string> LocalIPs() {
  ifaddrs* list = nullptr;
  // A failure looks the same to the caller as having no usable address.
  if (getifaddrs(&list) != 0) return {};
  // getifaddrs gives one entry per address; gather them per interface, in first-seen order.
  std::vector<Iface> ifaces;
  for (ifaddrs* e = list; e; e = e->ifa_next) {
    if (!e->ifa_name) continue;
    auto it = std::find_if(ifaces.begin(), ifaces.end(),
                           [&](const Iface& i) { return i.Name == e->ifa_name; });
    if (it == ifaces.end()) {
      ifaces.push_back({.Name = e->ifa_name, .Up = (e->ifa_flags & IFF_UP) != 0});
      // push_back may reallocate and invalidate it, so it is taken again.
      it = ifaces.end() - 1;
    }
    // An entry may carry no address; its interface stays recorded.
    if (!e->ifa_addr) continue;
    if (e->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(e->ifa_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
      it->Addrs.emplace_back(b, b + 4);
    } else if (e->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(e->ifa_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin6->sin6_addr);
      it->Addrs.emplace_back(b, b + 16);
    }
  }
  // Names and address bytes were copied above, so nothing still points into the list.
  freeifaddrs(list);
  return LocalIPs(ifaces);
}

}  // namespace tmavina::server
