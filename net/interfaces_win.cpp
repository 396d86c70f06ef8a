// The socket headers before iphlpapi.h, which uses their types.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>

#include "net/net.h"

namespace tmavina::net {

namespace {

std::string utf8(const wchar_t* w) {
  if (w == nullptr || *w == L'\0') return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

// The system's adapter list, or nothing when it cannot be had.
std::unique_ptr<std::byte[]> adapters() {
  constexpr ULONG flags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  // The list may grow between the call that says its size and the one that fetches it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto buf = std::make_unique<std::byte[]>(size);
    ULONG r = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()), &size);
    if (r == NO_ERROR) return buf;
    if (r != ERROR_BUFFER_OVERFLOW) return nullptr;
  }
  return nullptr;
}

}  // namespace

// Windows has no broadcast flag: an adapter that is up and no loopback can broadcast, and the
// mask comes from the prefix length, so that BroadcastAddrs can make the directed address.
std::vector<IfAddr> InterfaceAddrs() {
  std::vector<IfAddr> out;
  auto buf = adapters();
  if (!buf) return out;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.get()); a != nullptr;
       a = a->Next) {
    std::string name = utf8(a->FriendlyName);
    if (name.empty()) name = a->AdapterName != nullptr ? a->AdapterName : "";
    const bool up = a->OperStatus == IfOperStatusUp;
    const IfAddr base{
        .Iface = name, .Up = up, .Broadcast = up && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK};
    if (a->FirstUnicastAddress == nullptr) out.push_back(base);
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      IfAddr e = base;
      if (sa != nullptr && sa->sa_family == AF_INET) {
        const auto* ip = reinterpret_cast<const std::uint8_t*>(
            &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
        e.IP.assign(ip, ip + 4);
        std::uint32_t mask = u->OnLinkPrefixLength == 0 ? 0
                             : u->OnLinkPrefixLength >= 32
                                 ? 0xffffffffu
                                 : ~((1u << (32 - u->OnLinkPrefixLength)) - 1);
        e.Mask = {static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
                  static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
      } else if (sa != nullptr && sa->sa_family == AF_INET6) {
        const auto* ip = reinterpret_cast<const std::uint8_t*>(
            &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
        e.IP.assign(ip, ip + 16);
      }
      out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace tmavina::net
