// The socket options of net/io.h on Windows.
#include "net/io.h"

#include <mstcpip.h>
#include <mswsock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "sys/sys.h"

// Windows' own numbers for these options, as its SDK defines them; MinGW-w64 lacks them.
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif

namespace tmavina::net {

namespace {

std::atomic<bool> refusalTold = false;

// Access denied is how Windows refuses a port that another socket holds exclusively: a second
// room finds its own port taken, and must say so rather than blame the system's rules.
void bindExclusively(auto& s, const auto& ep, asio::error_code& ec) {
  s.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
  if (!ec) s.bind(ep, ec);
  if (ec == asio::error::access_denied) ec = asio::error::address_in_use;
}

}  // namespace

struct Nap::Impl {
  std::mutex mu;
  std::condition_variable cut;
  bool done = false;  // guarded by mu
};

Nap::Nap() : impl(std::make_unique<Impl>()) {}
Nap::~Nap() = default;

bool Nap::Until(std::chrono::steady_clock::time_point at) {
  std::unique_lock lock(impl->mu);
  return !impl->cut.wait_until(lock, at, [this] { return impl->done; });
}

void Nap::Cut() {
  {
    std::lock_guard lock(impl->mu);
    impl->done = true;
  }
  impl->cut.notify_all();
}

void BindOwned(asio::ip::tcp::acceptor& s, const asio::ip::tcp::endpoint& ep,
               asio::error_code& ec) {
  bindExclusively(s, ep, ec);
}

void BindOwned(asio::ip::udp::socket& s, const asio::ip::udp::endpoint& ep, asio::error_code& ec) {
  bindExclusively(s, ep, ec);
}

void KeepReceivingAfterUnreachable(asio::ip::udp::socket& s) {
  BOOL report = FALSE;
  DWORD got = 0;
  WSAIoctl(s.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &got, nullptr,
           nullptr);
}

std::optional<std::string> WatchPeer(asio::ip::tcp::socket& s) {
  std::string refused;
  const auto note = [&refused](const char* name, int error) {
    if (refused.empty()) {
      refused = std::string(name) + ": " +
                sys::ErrorText(asio::error_code(error, asio::error::get_system_category()));
    }
  };
  const SOCKET h = s.native_handle();
  // The number of probes can be set from Windows 10 1703 on (Wine refuses it); without it the
  // system sends ten, so they come every second after a shorter silence, which ends within the
  // same bound.
  const DWORD count = Probes;
  const bool counted = setsockopt(h, IPPROTO_TCP, TCP_KEEPCNT,
                                  reinterpret_cast<const char*>(&count), sizeof count) == 0;
  const int every = counted ? ProbeEverySeconds : 1;
  const int quiet = counted ? QuietSeconds : NoticeSeconds - 10 * every - 1;
  // Every Windows takes the times this way, in milliseconds, and turns keep-alive on with them.
  tcp_keepalive times{1, static_cast<ULONG>(quiet * 1000), static_cast<ULONG>(every * 1000)};
  DWORD got = 0;
  if (WSAIoctl(h, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &got, nullptr, nullptr) !=
      0) {
    note("SIO_KEEPALIVE_VALS", WSAGetLastError());
    // The system's own times then, which are hours: still better than none.
    const BOOL on = TRUE;
    if (setsockopt(h, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) !=
        0) {
      note("SO_KEEPALIVE", WSAGetLastError());
    }
  }
  // In seconds: how long unacknowledged data is retried before the connection ends. Every
  // Windows takes it; Wine refuses it, and is only a place to test, where its own retries
  // apply. Its refusal is not worth a line in every room's log: the lobby's silence, which the
  // probes above watch, is where a vanished peer would otherwise stay.
  const DWORD unacked = UnackedSeconds;
  setsockopt(h, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&unacked), sizeof unacked);
  if (refused.empty() || refusalTold.exchange(true)) return std::nullopt;
  return "Hlídání spojení systém odmítl (" + refused +
         "), hráč, kterému zmizí síť, se odpojí později.";
}

}  // namespace tmavina::net
