// The socket options of net/io.h on POSIX systems.
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>

#include "net/io.h"
#include "sys/sys.h"

namespace tmavina::net {

namespace {

std::atomic<bool> refusalTold = false;

}  // namespace

void BindOwned(asio::ip::tcp::acceptor& s, const asio::ip::tcp::endpoint& ep,
               asio::error_code& ec) {
  s.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.bind(ep, ec);
}

void BindOwned(asio::ip::udp::socket& s, const asio::ip::udp::endpoint& ep, asio::error_code& ec) {
  s.bind(ep, ec);
}

void KeepReceivingAfterUnreachable(asio::ip::udp::socket&) {}

std::optional<std::string> WatchPeer(asio::ip::tcp::socket& s) {
  std::string refused;
  const auto set = [&](auto option, const char* name) {
    asio::error_code ec;
    s.set_option(option, ec);
    if (ec && refused.empty()) refused = std::string(name) + ": " + sys::ErrorText(ec);
  };
  using asio::detail::socket_option::integer;
  set(asio::socket_base::keep_alive(true), "SO_KEEPALIVE");
#ifdef TCP_KEEPIDLE
  set(integer<IPPROTO_TCP, TCP_KEEPIDLE>(QuietSeconds), "TCP_KEEPIDLE");
#endif
#ifdef TCP_KEEPINTVL
  set(integer<IPPROTO_TCP, TCP_KEEPINTVL>(ProbeEverySeconds), "TCP_KEEPINTVL");
#endif
#ifdef TCP_KEEPCNT
  set(integer<IPPROTO_TCP, TCP_KEEPCNT>(Probes), "TCP_KEEPCNT");
#endif
#ifdef TCP_USER_TIMEOUT
  // In milliseconds. With keep-alive on, Linux also ends a silent connection by this bound
  // once a probe has gone unanswered, which keeps the two in step.
  set(integer<IPPROTO_TCP, TCP_USER_TIMEOUT>(UnackedSeconds * 1000), "TCP_USER_TIMEOUT");
#endif
  if (refused.empty() || refusalTold.exchange(true)) return std::nullopt;
  return "Hlídání spojení systém odmítl (" + refused +
         "), hráč, kterému zmizí síť, se odpojí později.";
}

}  // namespace tmavina::net
