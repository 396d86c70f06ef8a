#include "client/finder.h"

#include <set>

#include <asio.hpp>

#include "net/io.h"
#include "net/net.h"

namespace tmavina::client {

namespace {

constexpr std::size_t replyMax = 1024;
constexpr auto probeEvery = std::chrono::seconds(1);
constexpr auto roomAge = std::chrono::seconds(4);
// Rooms kept at once. Any datagram can name a new room, so the table needs a bound; a network
// has a few rooms, each heard at a few addresses.
constexpr std::size_t roomsMax = 256;

}  // namespace

struct Finder::Net {
  explicit Net(Finder& f) : owner(f) {}

  Finder& owner;
  net::IoThread runner;
  asio::io_context& io = runner.Io();
  asio::ip::udp::socket sock{io};
  asio::steady_timer timer{io};
  asio::ip::udp::endpoint sender;
  // Larger than any reply we accept, so that an over-long one shows by its size.
  std::array<char, net::DatagramMax> buf{};

  void listen() {
    sock.async_receive_from(asio::buffer(buf), sender, [this](std::error_code ec, std::size_t n) {
      if (ec && !net::Transient(ec)) return;
      if (!ec && n <= replyMax) heard(std::string_view(buf.data(), n));
      listen();
    });
  }

  void heard(std::string_view data) {
    auto info = proto::DecodeRoom(data);
    if (!info) return;
    std::string addr = net::AddrText(sender.address(), info->Port);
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
    std::vector<net::IfAddr> ifaces;
    if (!owner.opts.Targets || !owner.opts.Own) ifaces = net::InterfaceAddrs();
    auto targets = owner.opts.Targets ? owner.opts.Targets() : net::BroadcastAddrs(ifaces);
    auto ownList = owner.opts.Own ? owner.opts.Own() : net::OwnIPs(ifaces);
    {
      std::lock_guard lock(owner.mu);
      owner.own = std::set<std::string, std::less<>>(ownList.begin(), ownList.end());
    }
    for (const std::string& t : targets) {
      std::error_code ec;
      auto ip = asio::ip::make_address_v4(t, ec);
      if (ec) continue;
      sock.send_to(asio::buffer(proto::Probe.data(), proto::Probe.size()),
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
  if (net) net->runner.Stop();
}

std::unique_ptr<Finder> NewFinder(FinderOptions opts) {
  std::unique_ptr<Finder> f(new Finder(std::move(opts)));
  auto net = std::make_unique<Finder::Net>(*f);
  std::error_code ec;
  net->sock.open(asio::ip::udp::v4(), ec);
  if (!ec) net->sock.set_option(asio::socket_base::broadcast(true), ec);
  if (!ec) net::KeepReceivingAfterUnreachable(net->sock);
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
  n->runner.Start();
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
    if (own.contains(net::HostOf(addr))) self = true;
  }
  // The map's key order is the byte-wise order of Addr, the order the list is shown in.
  std::vector<proto::RoomInfo> out;
  for (const auto& [addr, f] : rooms) {
    if (self && net::HostOf(addr) == "127.0.0.1") continue;
    out.push_back(f.info);
  }
  return out;
}

}  // namespace tmavina::client
