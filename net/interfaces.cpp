// What is made of the interface list, the same on every system; the list itself comes from
// interfaces_posix.cpp or interfaces_win.cpp.
#include <algorithm>
#include <charconv>
#include <optional>

#include "net/net.h"

namespace tmavina::net {

namespace {

// Bridges, containers, VMs and VPNs: addresses on them are no use to players in the room. The
// capitalised names are Windows adapters (Hyper-V and WSL, VirtualBox, VMware, Tailscale).
bool isVirtual(std::string_view name) {
  static constexpr std::array<std::string_view, 13> prefixes{
      "docker", "br-", "veth",      "virbr",      "vmnet",  "vboxnet",  "tailscale",
      "tun",    "wg",  "vEthernet", "VirtualBox", "VMware", "Tailscale"};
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

std::string dotted(const std::array<std::uint8_t, 4>& b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

}  // namespace

std::vector<std::string> PlayerIPs(const std::vector<IfAddr>& addrs) {
  // Interface by interface, in the order the interfaces first appear.
  std::vector<std::string> names;
  for (const IfAddr& a : addrs) {
    if (std::find(names.begin(), names.end(), a.Iface) == names.end()) names.push_back(a.Iface);
  }
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (isVirtual(name)) continue;
    for (const IfAddr& a : addrs) {
      if (a.Iface != name || !a.Up) continue;
      auto v4 = ipv4(a.IP);
      if (v4 && (*v4)[0] != 127) out.push_back(dotted(*v4));
    }
  }
  return out;
}

std::vector<std::string> PlayerIPs() {
  return PlayerIPs(InterfaceAddrs());
}

std::vector<std::string> OwnIPs(const std::vector<IfAddr>& addrs) {
  std::vector<std::string> out;
  for (const IfAddr& a : addrs) {
    if (a.IP.size() == 4 && a.IP[0] != 127)
      out.push_back(dotted({a.IP[0], a.IP[1], a.IP[2], a.IP[3]}));
  }
  return out;
}

std::vector<std::string> BroadcastAddrs(const std::vector<IfAddr>& addrs) {
  std::vector<std::string> out{"255.255.255.255", "127.0.0.1"};
  for (const IfAddr& a : addrs) {
    if (!a.Up || !a.Broadcast || a.IP.size() != 4) continue;
    std::array<std::uint8_t, 4> b;
    for (int i = 0; i < 4; ++i) b[i] = a.IP[i] | static_cast<std::uint8_t>(~a.Mask[i]);
    out.push_back(dotted(b));
  }
  return out;
}

std::optional<HostAndPort> SplitHostPort(std::string_view addr) {
  std::string_view host = addr, port;
  bool hasPort = false;
  if (addr.starts_with('[')) {
    std::size_t close = addr.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = addr.substr(1, close - 1);
    std::string_view rest = addr.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      hasPort = true;
    }
  } else if (std::size_t colon = addr.find(':');
             colon != std::string_view::npos &&
             addr.find(':', colon + 1) == std::string_view::npos) {
    // One colon parts host and port; with more the whole text is a bare IPv6 address.
    host = addr.substr(0, colon);
    port = addr.substr(colon + 1);
    hasPort = true;
  }
  if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  HostAndPort out{std::string(host), std::nullopt};
  if (hasPort) {
    std::uint16_t n = 0;
    auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), n);
    if (port.empty() || err != std::errc() || end != port.data() + port.size()) return std::nullopt;
    out.Port = n;
  }
  return out;
}

std::string HostOf(std::string_view addr) {
  auto split = SplitHostPort(addr);
  if (!split || !split->Port) return std::string(addr);
  // With a port, the last colon is the one before it.
  return std::string(addr.substr(0, addr.rfind(':')));
}

}  // namespace tmavina::net
