#include "net/io.h"

#ifdef _WIN32
#include <mstcpip.h>
#include <mswsock.h>

// Windows' own numbers for these options, as its SDK defines them; MinGW-w64 lacks them.
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#endif

namespace tmavina::net {

namespace {

// The numbers behind WatchPeer, explained there.
constexpr int quietSeconds = 5;
constexpr int probeEverySeconds = 2;
constexpr int probes = 3;
constexpr int unackedSeconds = 10;

template <int Level, int Name>
void setInt(asio::ip::tcp::socket& s, int value) {
  asio::error_code ignored;
  s.set_option(asio::detail::socket_option::integer<Level, Name>(value), ignored);
}

}  // namespace

void IoThread::Start(Quiet quiet) {
  if (!quiet) {
    thread = std::thread([this] { io.run(); });
    return;
  }
  thread = std::thread([this, quiet = std::move(quiet)] {
    while (!io.stopped()) {
      if (auto until = quiet()) {
        {
          std::unique_lock lock(mu);
          if (stopped.wait_until(lock, *until, [this] { return stopping; })) return;
        }
        io.poll();
      } else {
        io.run_one();
      }
    }
  });
}

void IoThread::Stop() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  stopped.notify_all();
  io.stop();
  if (thread.joinable()) thread.join();
}

void KeepReceivingAfterUnreachable([[maybe_unused]] asio::ip::udp::socket& s) {
#ifdef _WIN32
  BOOL report = FALSE;
  DWORD got = 0;
  WSAIoctl(s.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &got, nullptr,
           nullptr);
#endif
}

void WatchPeer(asio::ip::tcp::socket& s) {
  asio::error_code ignored;
  s.set_option(asio::socket_base::keep_alive(true), ignored);
#ifdef _WIN32
  // Every Windows takes the times this way (in milliseconds); the number of probes, ten unless
  // told, can be set from Windows 10 on. TCP_MAXRT counts in seconds.
  tcp_keepalive times{1, quietSeconds * 1000, probeEverySeconds * 1000};
  DWORD got = 0;
  WSAIoctl(s.native_handle(), SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &got, nullptr,
           nullptr);
  setInt<IPPROTO_TCP, TCP_KEEPCNT>(s, probes);
  setInt<IPPROTO_TCP, TCP_MAXRT>(s, unackedSeconds);
#else
#ifdef TCP_KEEPIDLE
  setInt<IPPROTO_TCP, TCP_KEEPIDLE>(s, quietSeconds);
#endif
#ifdef TCP_KEEPINTVL
  setInt<IPPROTO_TCP, TCP_KEEPINTVL>(s, probeEverySeconds);
#endif
#ifdef TCP_KEEPCNT
  setInt<IPPROTO_TCP, TCP_KEEPCNT>(s, probes);
#endif
#ifdef TCP_USER_TIMEOUT
  // In milliseconds. With keep-alive on, Linux also ends a silent connection by this bound
  // once a probe has gone unanswered, which keeps the two in step.
  setInt<IPPROTO_TCP, TCP_USER_TIMEOUT>(s, unackedSeconds * 1000);
#endif
#endif
}

std::string AddrText(const asio::ip::address& addr, std::int64_t port) {
  asio::ip::address a = addr;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  std::string host = a.to_string();
  if (a.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

}  // namespace tmavina::net
