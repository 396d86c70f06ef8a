#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "net/net.h"

namespace tmavina::net {

namespace {

std::vector<std::uint8_t> bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::vector<std::uint8_t>(b, b + n);
}

}  // namespace

std::vector<IfAddr> InterfaceAddrs() {
  std::vector<IfAddr> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* e = list; e != nullptr; e = e->ifa_next) {
    if (e->ifa_name == nullptr) continue;
    IfAddr a{.Iface = e->ifa_name,
             .Up = (e->ifa_flags & IFF_UP) != 0,
             .Broadcast = (e->ifa_flags & IFF_BROADCAST) != 0};
    if (e->ifa_addr != nullptr && e->ifa_addr->sa_family == AF_INET) {
      a.IP = bytes(&reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr, 4);
      if (e->ifa_netmask != nullptr) {
        std::memcpy(a.Mask.data(), &reinterpret_cast<const sockaddr_in*>(e->ifa_netmask)->sin_addr,
                    4);
      }
    } else if (e->ifa_addr != nullptr && e->ifa_addr->sa_family == AF_INET6) {
      a.IP = bytes(&reinterpret_cast<const sockaddr_in6*>(e->ifa_addr)->sin6_addr, 16);
    }
    out.push_back(std::move(a));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace tmavina::net
