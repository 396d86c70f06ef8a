// The interface list and the addresses made of it, addresses as text, and the io thread.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/io.h"
#include "net/net.h"
#include "tests/support/eventually.h"

namespace tmavina::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PlayerIPs, KeepsIPv4OfInterfacesThatAreUpAndReal) {
  const Bytes v6{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const Bytes mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 9};
  const Bytes mappedLoop{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
  const Bytes loop6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  auto up = [](const char* name, Bytes ip) { return IfAddr{.Iface = name, .Up = true, .IP = ip}; };
  const std::vector<IfAddr> lo{up("lo", {127, 0, 0, 1}), up("lo", loop6)};
  const IfAddr docker = up("docker0", {172, 17, 0, 1});

  std::vector<IfAddr> list = lo;
  list.push_back(docker);
  EXPECT_TRUE(PlayerIPs(list).empty());

  // The system lists an interface's addresses apart (IPv6 after all IPv4): they are gathered.
  list.push_back(up("eth0", {192, 168, 1, 5}));
  list.push_back({.Iface = "wlan0", .IP = {10, 0, 0, 5}});
  for (const char* name :
       {"br-1a2b", "veth9", "virbr0", "vmnet8", "vboxnet0", "tailscale0", "tun0", "wg0"}) {
    list.push_back(up(name, {10, 9, 9, 9}));
  }
  for (const char* name : {"vEthernet (WSL)", "VirtualBox Host-Only Network",
                           "VMware Network Adapter VMnet8", "Tailscale"}) {
    list.push_back(up(name, {10, 8, 8, 8}));
  }
  list.push_back(up("Docker0", {172, 18, 0, 1}));  // the prefixes are case-sensitive
  list.push_back(up("bridge0", {10, 7, 0, 1}));
  list.push_back(up("enp3s0", mapped));
  list.push_back(up("enp3s0", mappedLoop));
  list.push_back(up("eth1", {}));
  list.push_back(up("eth0", v6));
  list.push_back(up("enp3s0", {10, 1, 2, 3}));
  EXPECT_EQ(PlayerIPs(list), (std::vector<std::string>{"192.168.1.5", "172.18.0.1", "10.7.0.1",
                                                       "192.168.1.9", "10.1.2.3"}));
}

TEST(PlayerIPs, ThisMachinesListHasNoLoopback) {
  for (const std::string& ip : PlayerIPs()) {
    asio::error_code ec;
    asio::ip::make_address_v4(ip, ec);
    EXPECT_FALSE(ec) << ip;
    EXPECT_FALSE(ip.starts_with("127.")) << ip;
  }
}

TEST(BroadcastAddrs, BroadcastAndOwnAddressesFromTheInterfaceList) {
  std::vector<IfAddr> list = {
      {.Iface = "lo", .Up = true, .IP = {127, 0, 0, 1}, .Mask = {255, 0, 0, 0}},
      {.Iface = "eth0",
       .Up = true,
       .Broadcast = true,
       .IP = {192, 168, 1, 23},
       .Mask = {255, 255, 255, 0}},
      {.Iface = "docker0",
       .Up = true,
       .Broadcast = true,
       .IP = {172, 17, 0, 1},
       .Mask = {255, 255, 0, 0}},
      {.Iface = "wlan0",
       .Up = false,
       .Broadcast = true,
       .IP = {10, 1, 2, 3},
       .Mask = {255, 0, 0, 0}},
      {.Iface = "eth0",
       .Up = true,
       .Broadcast = true,
       .IP = {192, 168, 1, 23},
       .Mask = {255, 255, 255, 0}},
      {.Iface = "ppp0", .Up = true, .IP = {100, 64, 0, 9}, .Mask = {255, 255, 255, 255}},
      {.Iface = "eth0", .Up = true, .Broadcast = true, .IP = Bytes(16, 1)},  // IPv6: neither
      {.Iface = "eth2", .Up = true, .Broadcast = true},                      // no address
  };
  EXPECT_EQ(BroadcastAddrs(list),
            (std::vector<std::string>{"255.255.255.255", "127.0.0.1", "192.168.1.255",
                                      "172.17.255.255", "192.168.1.255"}));
  EXPECT_EQ(OwnIPs(list), (std::vector<std::string>{"192.168.1.23", "172.17.0.1", "10.1.2.3",
                                                    "192.168.1.23", "100.64.0.9"}));
  EXPECT_EQ(BroadcastAddrs({}), (std::vector<std::string>{"255.255.255.255", "127.0.0.1"}));
}

TEST(InterfaceAddrs, ThisComputerHasItsLoopbackAddress) {
  bool loop = false;
  for (const IfAddr& a : InterfaceAddrs()) loop = loop || a.IP == Bytes{127, 0, 0, 1};
  EXPECT_TRUE(loop);
}

#ifdef _WIN32
// The Windows list against what GetAdaptersAddresses itself says.
TEST(InterfaceAddrs, WindowsAdaptersAsTheSystemListsThem) {
  ULONG size = 64 * 1024;
  std::vector<std::byte> buf(size);
  auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data());
  ASSERT_EQ(
      GetAdaptersAddresses(
          AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
          nullptr, first, &size),
      static_cast<ULONG>(NO_ERROR));
  const std::vector<IfAddr> got = InterfaceAddrs();
  std::size_t want = 0, v4 = 0;
  for (auto* a = first; a != nullptr; a = a->Next) {
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      ++want;
      if (u->Address.lpSockaddr->sa_family != AF_INET) continue;
      ++v4;
      const auto* sin = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      const auto* p = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
      const Bytes ip(p, p + 4);
      auto e = std::find_if(got.begin(), got.end(), [&](const IfAddr& g) { return g.IP == ip; });
      ASSERT_NE(e, got.end()) << int(ip[0]) << "." << int(ip[1]) << "." << int(ip[2]) << "."
                              << int(ip[3]);
      EXPECT_FALSE(e->Iface.empty());
      EXPECT_EQ(e->Up, a->OperStatus == IfOperStatusUp) << e->Iface;
      EXPECT_EQ(e->Broadcast, e->Up && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK) << e->Iface;
      // The mask as many leading ones as the prefix is long, and nothing after them.
      std::uint32_t m = std::uint32_t(e->Mask[0]) << 24 | std::uint32_t(e->Mask[1]) << 16 |
                        std::uint32_t(e->Mask[2]) << 8 | e->Mask[3];
      int ones = 0;
      while (ones < 32 && (m & (0x80000000u >> ones))) ++ones;
      EXPECT_EQ(ones, int(u->OnLinkPrefixLength)) << e->Iface;
      EXPECT_EQ(m, ones == 0 ? 0u : ~0u << (32 - ones)) << e->Iface;
    }
    if (a->FirstUnicastAddress == nullptr) ++want;
  }
  EXPECT_GT(v4, 0u);
  EXPECT_EQ(got.size(), want);
}
#endif

TEST(Text, SplitHostPort) {
  using HP = HostAndPort;
  struct Case {
    const char* in;
    std::optional<HP> want;
  } cases[] = {
      {"10.0.0.5", HP{"10.0.0.5", {}}},
      {"10.0.0.5:4800", HP{"10.0.0.5", 4800}},
      {"pc.local", HP{"pc.local", {}}},
      {"pc.local:65535", HP{"pc.local", 65535}},
      // IPv6: bare without a port, in brackets with or without one.
      {"::1", HP{"::1", {}}},
      {"fe80::1%eth0", HP{"fe80::1%eth0", {}}},
      {"[::1]", HP{"::1", {}}},
      {"[::1]:4747", HP{"::1", 4747}},
      {"[fe80::1%eth0]:4747", HP{"fe80::1%eth0", 4747}},
      // No host, an empty or a bad port, brackets that do not pair.
      {"", std::nullopt},
      {"host:", std::nullopt},
      {":4747", std::nullopt},
      {"host:http", std::nullopt},
      {"host:47a", std::nullopt},
      {"host:-1", std::nullopt},
      {"host:+1", std::nullopt},
      {"host:65536", std::nullopt},
      {"[::1]:", std::nullopt},
      {"[::1]4747", std::nullopt},
      {"[::1", std::nullopt},
      {"::1]:4747", std::nullopt},
      {"[]:4747", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitHostPort(c.in), c.want) << c.in;
}

TEST(Text, HostOfAndAddrText) {
  struct {
    std::string in, want;
  } hosts[] = {
      {"192.168.1.10:4747", "192.168.1.10"},
      {":4747", ":4747"},
      {"server", "server"},
      {"[::1]:4747", "[::1]"},
      {"[::1]", "[::1]"},
      {"::1", "::1"},
      {"fe80::1%eth0", "fe80::1%eth0"},
      {"a:", "a:"},  // no port to take off
      {"", ""},
  };
  for (const auto& c : hosts) EXPECT_EQ(HostOf(c.in), c.want) << c.in;

  // What AddrText writes splits back into the address and the port.
  struct {
    const char* ip;
    std::uint16_t port;
    std::string want, host;
  } addrs[] = {
      {"127.0.0.1", 4747, "127.0.0.1:4747", "127.0.0.1"},
      {"::1", 5000, "[::1]:5000", "::1"},
      {"::ffff:192.0.2.7", 40000, "192.0.2.7:40000", "192.0.2.7"},
      {"192.0.2.7", 0, "192.0.2.7:0", "192.0.2.7"},
      {"fe80::1%1", 4747, "", ""},  // the scope as the system names it
  };
  for (const auto& c : addrs) {
    const asio::ip::address a = asio::ip::make_address(c.ip);
    const std::string text = AddrText(a, c.port);
    if (!c.want.empty()) {
      EXPECT_EQ(text, c.want);
    }
    auto split = SplitHostPort(text);
    ASSERT_TRUE(split) << text;
    EXPECT_EQ(split->Port, c.port) << text;
    if (!c.host.empty()) {
      EXPECT_EQ(split->Host, c.host) << text;
    }
    asio::ip::address back = asio::ip::make_address(split->Host);
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
      back = asio::ip::make_address_v6(asio::ip::v4_mapped, back.to_v4());
    }
    EXPECT_EQ(back, a) << text;
  }
}

TEST(IoThread, RunsHandlersOnItsThreadUntilStopped) {
  IoThread t;
  EXPECT_FALSE(t.Started());
  t.Start();
  EXPECT_TRUE(t.Started());
  std::promise<std::thread::id> ran;
  asio::post(t.Io(), [&] { ran.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());

  t.Stop();
  EXPECT_FALSE(t.Started());
  std::atomic<bool> late = false;
  asio::post(t.Io(), [&] { late = true; });
  t.Stop();  // again: harmless
  EXPECT_FALSE(late);
}

// While quiet names a time, work waits for it and then runs in one go, and woke after it, on the
// thread; without a time, work runs at once. Stop does not wait for the named time.
TEST(IoThread, QuietHoldsWorkBackUntilTheNamedTimeAndStopCutsItShort) {
  using steady = std::chrono::steady_clock;
  std::atomic<std::int64_t> until = 0;  // ns since the clock's epoch; 0 for none
  std::atomic<bool> asleep = false;     // the hour ahead was handed out
  std::atomic<int> ranBeforeWoke = -1;  // how much posted work had run when woke came
  std::atomic<int> ranWork = 0;
  std::atomic<bool> wokeOnThread = false;
  IoThread t;
  t.Start({.until = [&]() -> std::optional<steady::time_point> {
             if (until == 0) return std::nullopt;
             steady::time_point at{std::chrono::nanoseconds(until.load())};
             if (at > steady::now() + std::chrono::minutes(30)) asleep = true;
             return at;
           },
           .woke =
               [&] {
                 if (ranBeforeWoke < 0) ranBeforeWoke = ranWork.load();
                 wokeOnThread = t.OnThread();
               }});
  EXPECT_FALSE(t.OnThread());
  std::promise<void> first;
  asio::post(t.Io(), [&] { first.set_value(); });
  first.get_future().get();
  EXPECT_EQ(ranBeforeWoke, -1) << "no quiet spell, no woke";

  // A time a little ahead: work posted meanwhile runs when it comes, and woke after it.
  until = (steady::now() + std::chrono::milliseconds(200)).time_since_epoch().count();
  asio::post(t.Io(), [&] { ++ranWork; });
  asio::post(t.Io(), [&] { ++ranWork; });
  ASSERT_TRUE(support::Eventually([&] { return ranBeforeWoke >= 0; }));
  EXPECT_EQ(ranBeforeWoke, 2);
  EXPECT_TRUE(wokeOnThread);

  // An hour ahead: once the thread has gone to sleep, nothing runs, and Stop still returns.
  until = (steady::now() + std::chrono::hours(1)).time_since_epoch().count();
  ASSERT_TRUE(support::Eventually([&] { return asleep.load(); }));
  std::atomic<bool> ran = false;
  asio::post(t.Io(), [&] { ran = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ran) << "work posted while the thread sleeps waits for the named time";
  t.Stop();
  EXPECT_FALSE(t.Started());
  EXPECT_FALSE(ran);
}

// A port one room holds is refused to a second one as a port in use, on both protocols: that
// is what the second room must name, whatever the system calls it.
TEST(BindOwned, ASecondOwnerIsToldThePortIsInUse) {
  asio::io_context io;
  asio::error_code ec;
  asio::ip::tcp::acceptor first(io, asio::ip::tcp::v4());
  BindOwned(first, {asio::ip::address_v4::loopback(), 0}, ec);
  ASSERT_FALSE(ec) << ec.message();
  first.listen();
  asio::ip::tcp::acceptor second(io, asio::ip::tcp::v4());
  BindOwned(second, first.local_endpoint(), ec);
  EXPECT_EQ(ec, asio::error::address_in_use) << ec.message();

  asio::ip::udp::socket u1(io, asio::ip::udp::v4());
  BindOwned(u1, {asio::ip::address_v4::loopback(), 0}, ec);
  ASSERT_FALSE(ec) << ec.message();
  asio::ip::udp::socket u2(io, asio::ip::udp::v4());
  BindOwned(u2, u1.local_endpoint(), ec);
  EXPECT_EQ(ec, asio::error::address_in_use) << ec.message();
}

// Keep-alive is on after the watch, and whatever the system refused is told once at most.
TEST(WatchPeer, TurnsKeepAliveOnAndTellsARefusalOnce) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket a(io), b(io);
  a.connect(acceptor.local_endpoint());
  acceptor.accept(b);
  const auto first = WatchPeer(a);
  if (first) {
    EXPECT_NE(first->find("odmítl"), std::string::npos) << *first;
  }
  EXPECT_EQ(WatchPeer(b), std::nullopt);
  asio::socket_base::keep_alive on;
  a.get_option(on);
  EXPECT_TRUE(on.value());
  b.get_option(on);
  EXPECT_TRUE(on.value());
}

#ifndef _WIN32
// The set names a member while it has something unread or an error, a writer once it has room,
// nothing once removed, and wakes a waiter on the io thread, leaving the waiter's context alone
// once the wait is over.
TEST(SocketSet, NamesWhatIsReadyUntilItIsServed) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket a(io), b(io), c(io), d(io);
  a.connect(acceptor.local_endpoint());
  acceptor.accept(b);
  c.connect(acceptor.local_endpoint());
  acceptor.accept(d);
  // The set's waits run on a context of their own, as in a room, whose sockets live on one
  // that nobody runs.
  asio::io_context waiter;
  SocketSet set(waiter);
  int tagB = 0, tagD = 0;
  ASSERT_FALSE(set.Add(b.native_handle(), &tagB));
  ASSERT_FALSE(set.Add(d.native_handle(), &tagD));
  std::vector<SocketSet::Event> ready;
  set.Ready(ready);
  EXPECT_TRUE(ready.empty());

  // Whatever is left unread is named again at the next look.
  asio::write(a, asio::buffer(std::string("ab")));
  const auto readyTags = [&] {
    std::vector<void*> tags;
    for (int i = 0; i < 200 && tags.empty(); ++i) {
      set.Ready(ready);
      for (const auto& e : ready) tags.push_back(e.tag);
      if (tags.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return tags;
  };
  EXPECT_EQ(readyTags(), std::vector<void*>{&tagB});
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_TRUE(ready[0].read);
  EXPECT_FALSE(ready[0].write);
  char one = 0;
  b.read_some(asio::buffer(&one, 1));
  set.Ready(ready);
  EXPECT_EQ(ready.size(), 1u);
  b.read_some(asio::buffer(&one, 1));
  set.Ready(ready);
  EXPECT_TRUE(ready.empty());

  // A writer is told of room only while it asks.
  ASSERT_TRUE(set.WantWrite(d.native_handle(), &tagD, true));
  set.Ready(ready);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].tag, &tagD);
  EXPECT_TRUE(ready[0].write);
  EXPECT_FALSE(ready[0].read);
  ASSERT_TRUE(set.WantWrite(d.native_handle(), &tagD, false));
  set.Ready(ready);
  EXPECT_TRUE(ready.empty());

  // A peer that closes is named, for the read to find out.
  c.close();
  EXPECT_EQ(readyTags(), std::vector<void*>{&tagD});
  EXPECT_TRUE(ready[0].read);

  // Removed, a member is never named again; a waiter wakes for one that is left.
  set.Remove(d.native_handle());
  set.Ready(ready);
  EXPECT_TRUE(ready.empty());
  bool woke = false;
  set.Await([&](const asio::error_code& ec) { woke = !ec; });
  asio::write(a, asio::buffer(std::string("c")));
  waiter.run_for(std::chrono::seconds(5));
  EXPECT_TRUE(woke);

  // Once its wait is over the set is out of the io context's watch, so what arrives while the
  // owner looks at the set on its own gives the context nothing to dispatch; a new wait wakes
  // for what is unread.
  b.read_some(asio::buffer(&one, 1));
  asio::write(a, asio::buffer(std::string("d")));
  EXPECT_EQ(readyTags(), std::vector<void*>{&tagB});
  waiter.restart();
  {
    // As in a room, where the context always has work.
    const auto busy = asio::make_work_guard(waiter);
    EXPECT_EQ(waiter.poll(), 0u);
  }
  woke = false;
  set.Await([&](const asio::error_code& ec) { woke = !ec; });
  waiter.restart();
  waiter.run_for(std::chrono::seconds(5));
  EXPECT_TRUE(woke);
}
#endif

}  // namespace
}  // namespace tmavina::net
