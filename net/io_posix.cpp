// The socket options of net/io.h on POSIX systems.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "net/io.h"
#include "sys/sys.h"

namespace tmavina::net {

namespace {

std::atomic<bool> refusalTold = false;

}  // namespace

// The cut is an event counter that stays readable once written, so that a sleep is one ppoll on
// it with the time left; the flag spares a sleep that is already over even that.
struct Nap::Impl {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> cut = false;
  ~Impl() {
    if (fd >= 0) close(fd);
  }
};

Nap::Nap() : impl(std::make_unique<Impl>()) {}
Nap::~Nap() = default;

bool Nap::Until(std::chrono::steady_clock::time_point at) {
  using namespace std::chrono;
  for (;;) {
    if (impl->cut) return false;
    const auto left = duration_cast<nanoseconds>(at - steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd p{impl->fd, POLLIN, 0};
    const timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                      static_cast<long>(left.count() % 1'000'000'000)};
    const int r = ppoll(&p, impl->fd >= 0 ? 1 : 0, &ts, nullptr);
    if (r < 0 && errno != EINTR) {
      // Out of kernel memory, say: the sleep still ends on time, only a cut waits for it.
      std::this_thread::sleep_until(at);
      return !impl->cut;
    }
  }
}

void Nap::Cut() {
  impl->cut = true;
  if (impl->fd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(impl->fd, &one, sizeof one);
}

struct SocketSet::Events {
  std::vector<epoll_event> list;
};

// Without a set every Add fails, and the caller reads its sockets some other way.
SocketSet::SocketSet(asio::io_context& io)
    : setFd(epoll_create1(EPOLL_CLOEXEC)), watch(io), events(std::make_unique<Events>()) {}

SocketSet::~SocketSet() {
  stopWatching();
  if (setFd >= 0) close(setFd);
}

void SocketSet::stopWatching() {
  // Out of the context's watch; the descriptor stays open, and ours.
  if (watch.is_open()) static_cast<void>(watch.release());
}

std::error_code SocketSet::Add(int fd, void* tag) {
  if (setFd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.ptr = tag;
  if (epoll_ctl(setFd, EPOLL_CTL_ADD, fd, &e) != 0) return {errno, std::system_category()};
  ++members;
  return {};
}

bool SocketSet::WantWrite(int fd, void* tag, bool want) {
  if (setFd < 0) return false;
  epoll_event e{};
  e.events = want ? EPOLLIN | EPOLLOUT : EPOLLIN;
  e.data.ptr = tag;
  return epoll_ctl(setFd, EPOLL_CTL_MOD, fd, &e) == 0;
}

void SocketSet::Remove(int fd) {
  if (setFd < 0) return;
  // Older kernels want an event even for a removal.
  epoll_event e{};
  if (epoll_ctl(setFd, EPOLL_CTL_DEL, fd, &e) == 0 && members > 0) --members;
}

void SocketSet::Ready(std::vector<Event>& ready) {
  ready.clear();
  if (setFd < 0 || members == 0) return;
  auto& list = events->list;
  if (list.size() < members) list.resize(members);
  int n;
  do {
    n = epoll_wait(setFd, list.data(), static_cast<int>(list.size()), 0);
  } while (n < 0 && errno == EINTR);
  for (int i = 0; i < n; ++i) {
    const epoll_event& e = list[static_cast<std::size_t>(i)];
    // An error or a hang-up is the next read's to report; a write that waits for room finds
    // it too.
    const bool failed = (e.events & (EPOLLERR | EPOLLHUP)) != 0;
    ready.push_back({.tag = e.data.ptr,
                     .read = failed || (e.events & EPOLLIN) != 0,
                     .write = failed || (e.events & EPOLLOUT) != 0});
  }
}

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
