#include "client/finder.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <set>
#include <thread>

#include <asio.hpp>

namespace tmavina::client {

namespace {

constexpr std::string_view probeText = "TMAVINA?";
constexpr std::size_t replyMax = 1024;
constexpr auto probeEvery = std::chrono::seconds(1);
constexpr auto roomAge = std::chrono::seconds(4);
// Rooms kept at once. Any datagram can name a new room, so the table needs a bound; a network
// has a few rooms, each heard at a few addresses.
constexpr std::size_t roomsMax = 256;

std::string dotted(const std::array<std::uint8_t, 4>& b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

std::string_view hostOf(std::string_view addr) {
  return addr.substr(0, addr.rfind(':'));
}

}  // namespace

std::vector<IfAddr> interfaceAddrs() {
  std::vector<IfAddr> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    IfAddr r{.Iface = a->ifa_name ? a->ifa_name : "",
             .Up = (a->ifa_flags & IFF_UP) != 0,
             .Broadcast = (a->ifa_flags & IFF_BROADCAST) != 0};
    std::memcpy(r.IP.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
    if (a->ifa_netmask != nullptr) {
      std::memcpy(r.Mask.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr,
                  4);
    }
    out.push_back(r);
  }
  freeifaddrs(list);
  return out;
}

std::vector<std::string> broadcastAddrs(const std::vector<IfAddr>& addrs) {
  std::vector<std::string> out{"255.255.255.255", "127.0.0.1"};
  for (const IfAddr& a : addrs) {
    if (!a.Up || !a.Broadcast) continue;
    std::array<std::uint8_t, 4> b;
    for (int i = 0; i < 4; ++i) b[i] = a.IP[i] | static_cast<std::uint8_t>(~a.Mask[i]);
    out.push_back(dotted(b));
  }
  return out;
}

std::vector<std::string> localIPs(const std::vector<IfAddr>& addrs) {
  std::vector<std::string> out;
  for (const IfAddr& a : addrs) {
    if (a.IP[0] != 127) out.push_back(dotted(a.IP));
  }
  return out;
}

struct Finder::Net {
  explicit Net(Finder& f) : owner(f) {}

  Finder& owner;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  asio::ip::udp::socket sock{io};
  asio::steady_timer timer{io};
  asio::ip::udp::endpoint sender;
  // Larger than any reply we accept, so that an over-long one shows by its size.
  std::array<char, 2 * replyMax> buf{};
  std::thread thread;

  void listen() {
    sock.async_receive_from(asio::buffer(buf), sender, [this](std::error_code ec, std::size_t n) {
      if (ec) return;
      if (n <= replyMax) heard(std::string_view(buf.data(), n));
      listen();
    });
  }

  void heard(std::string_view data) {
    auto info = proto::DecodeRoom(data);
    if (!info) return;
    std::string addr = sender.address().to_string() + ":" + std::to_string(info->Port);
    info->Addr = addr;
    Time now = owner.opts.Clock->Now();
    std::lock_guard lock(owner.mu);
    auto it = owner.rooms.find(addr);
    if (it != owner.rooms.end()) {
      it->second = found{std::move(*info), now};
      return;
    }
    // A full table takes no new room until old ones age out; the rooms in it are still
    // refreshed, so a flood cannot push out a room that keeps answering.
    if (owner.rooms.size() >= roomsMax) owner.forget(now);
    if (owner.rooms.size() < roomsMax) owner.rooms.emplace(addr, found{std::move(*info), now});
  }

  void probe() {
    // The interface list is read once per round, here, and not on every Rooms call: the rooms
    // screen asks twenty times a second.
    std::vector<IfAddr> ifaces;
    if (!owner.opts.Targets || !owner.opts.Own) ifaces = interfaceAddrs();
    auto targets = owner.opts.Targets ? owner.opts.Targets() : broadcastAddrs(ifaces);
    auto ownList = owner.opts.Own ? owner.opts.Own() : localIPs(ifaces);
    {
      std::lock_guard lock(owner.mu);
      owner.own = std::set<std::string, std::less<>>(ownList.begin(), ownList.end());
    }
    for (const std::string& t : targets) {
      std::error_code ec;
      auto ip = asio::ip::make_address_v4(t, ec);
      if (ec) continue;
      sock.send_to(asio::buffer(probeText.data(), probeText.size()),
                   asio::ip::udp::endpoint(ip, static_cast<unsigned short>(owner.opts.ProbePort)),
                   0, ec);
      if (ec == asio::error::bad_descriptor || !sock.is_open()) return;  // closed
    }
    timer.expires_after(probeEvery);
    timer.async_wait([this](std::error_code ec) {
      if (!ec) probe();
    });
  }
};

Finder::Finder(FinderOptions o) : opts(std::move(o)) {
  if (!opts.Clock) opts.Clock = SteadyClock();
}

Finder::~Finder() {
  if (!net) return;
  net->io.stop();
  if (net->thread.joinable()) net->thread.join();
}

std::unique_ptr<Finder> NewFinder(FinderOptions opts) {
  std::unique_ptr<Finder> f(new Finder(std::move(opts)));
  auto net = std::make_unique<Finder::Net>(*f);
  std::error_code ec;
  net->sock.open(asio::ip::udp::v4(), ec);
  if (!ec) net->sock.set_option(asio::socket_base::broadcast(true), ec);
  if (!ec) {
    net->sock.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(),
                                           static_cast<unsigned short>(f->opts.LocalPort)),
                   ec);
  }
  if (ec) return f;
  f->net = std::move(net);
  Finder::Net* n = f->net.get();
  asio::post(n->io, [n] {
    n->listen();
    n->probe();
  });
  n->thread = std::thread([n] { n->io.run(); });
  return f;
}

void Finder::Close() {
  if (!net) return;
  asio::post(net->io, [n = net.get()] {
    std::error_code ec;
    n->timer.cancel();
    n->sock.close(ec);
  });
}

void Finder::forget(Time now) {
  std::erase_if(rooms, [&](const auto& e) { return now - e.second.at > roomAge; });
}

std::vector<proto::RoomInfo> Finder::Rooms() {
  std::lock_guard lock(mu);
  forget(opts.Clock->Now());
  bool self = false;
  for (const auto& [addr, f] : rooms) {
    if (own.contains(hostOf(addr))) self = true;
  }
  // The map's key order is the byte-wise order of Addr, the order the list is shown in.
  std::vector<proto::RoomInfo> out;
  for (const auto& [addr, f] : rooms) {
    if (self && hostOf(addr) == "127.0.0.1") continue;
    out.push_back(f.info);
  }
  return out;
}

}  // namespace tmavina::client
