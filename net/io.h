// The Asio half of the network helpers: an io_context with the one thread that runs it (the
// room, the client's connection and the room finder each own one), and endpoints as text.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tmavina::net {

// A sleep until a given moment that another thread may cut short. The room's network thread
// sleeps so from tick to tick: where the system allows, a sleep costs one system call and the
// cut is a flag the sleeper finds, not a lock both sides take.
class Nap {
 public:
  Nap();
  ~Nap();
  Nap(const Nap&) = delete;
  Nap& operator=(const Nap&) = delete;

  // Sleeps until at; false once Cut has been called, at once and ever after.
  bool Until(std::chrono::steady_clock::time_point at);
  void Cut();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

class IoThread {
 public:
  IoThread() = default;
  ~IoThread() { Stop(); }
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  asio::io_context& Io() { return io; }
  // When the thread may leave the sockets unwatched. until, asked on the thread before each
  // wait, names a time while it may: the thread then sleeps until that time, handles everything
  // that became ready meanwhile in one go, and calls woke. Nothing from until: the thread waits
  // on the sockets as usual.
  struct Quiet {
    std::function<std::optional<std::chrono::steady_clock::time_point>()> until;
    std::function<void()> woke;
  };

  // Runs the context on a thread of its own, with or without work, until Stop; with quiet,
  // a burst of small messages costs one wake-up instead of one each.
  void Start(Quiet quiet = {});
  // Stops the context and joins its thread: no handler runs after it. Not from that thread.
  void Stop();
  bool Started() const { return thread.joinable(); }
  // Whether the caller is the thread, in a handler or in woke.
  bool OnThread() const { return std::this_thread::get_id() == id.load(); }

 private:
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::atomic<std::thread::id> id{};  // the thread's while it runs
  Nap nap;

  void run(const Quiet& quiet);
};

#ifndef _WIN32
// Sockets watched together by a level-triggered set of the system's own: Ready names every
// member that has something to read (or has failed) until it has been read, and every member
// that asked to write once it has room, so one look costs one system call however many members
// there are, and a member is read only when it has something. The set is itself a descriptor,
// ready while any member is, so that the io thread can also wait for it. POSIX only; a member
// is named by a tag of the caller's choosing.
class SocketSet {
 public:
  explicit SocketSet(asio::io_context& io);
  ~SocketSet();
  SocketSet(const SocketSet&) = delete;
  SocketSet& operator=(const SocketSet&) = delete;

  // What the system said when it will not watch one more.
  std::error_code Add(int fd, void* tag);
  // Whether the member is also to be named once it has room to write; false when the system
  // refused.
  bool WantWrite(int fd, void* tag, bool want);
  // Before the descriptor is closed.
  void Remove(int fd);
  struct Event {
    void* tag;
    bool read;   // something to read, or an error the next read reports
    bool write;  // room to write, for a member that asked for it
  };
  // Fills ready with the members ready now, without waiting.
  void Ready(std::vector<Event>& ready);
  // Calls then(ec) on the io thread once some member is ready, or with an error when the wait
  // is cancelled or the io context will not watch the set. The set is in the context's watch
  // only while a wait is pending: left there, every arrival on any member would be one more
  // event for the context to dispatch, though nobody waits, as happens while the owner looks
  // at the set on its own.
  template <typename F>
  void Await(F&& then) {
    if (!watch.is_open()) {
      asio::error_code ec = setFd < 0 ? asio::error::bad_descriptor : asio::error_code{};
      if (!ec) watch.assign(setFd, ec);
      if (ec) {
        asio::post(watch.get_executor(),
                   [then = std::forward<F>(then), ec]() mutable { then(ec); });
        return;
      }
    }
    watch.async_wait(asio::posix::stream_descriptor::wait_read,
                     [this, then = std::forward<F>(then)](const asio::error_code& ec) mutable {
                       stopWatching();
                       then(ec);
                     });
  }

 private:
  int setFd = -1;                        // the set's own descriptor
  asio::posix::stream_descriptor watch;  // the set in the io context's watch, while waited for
  std::size_t members = 0;
  struct Events;
  std::unique_ptr<Events> events;

  void stopWatching();
};
#endif

// Binds as the one owner of the port, so that a second room on this computer fails to start
// instead of sharing it. POSIX refuses a second bind by default, and SO_REUSEADDR only lets a
// restarted room take its TCP port at once; on Windows SO_REUSEADDR would let anyone bind the
// port as well, so there the socket asks for it exclusively, and a port another program holds
// so is reported as a port in use.
void BindOwned(asio::ip::tcp::acceptor& s, const asio::ip::tcp::endpoint& ep, asio::error_code& ec);
void BindOwned(asio::ip::udp::socket& s, const asio::ip::udp::endpoint& ep, asio::error_code& ec);

// How soon a game connection notices a peer that vanished without a word (Wi-Fi gone, a laptop's
// lid shut, a cable pulled): without it a read waits for ever and unacknowledged data is retried
// for a quarter of an hour. After QuietSeconds of silence the system sends a probe, then one
// every ProbeEverySeconds, and gives up after the Probes-th unanswered one: a dead peer shows
// within about 11 s, while a stalled but living one still answers the probes from its kernel.
// Keep-alive does nothing while data waits for its acknowledgement, so that is bounded too, at
// UnackedSeconds. A system that will not take the number of probes (Windows before 10 1703, and
// Wine) gets probes every second after a shorter silence instead, so that its own count of ten
// still ends within NoticeSeconds.
inline constexpr int QuietSeconds = 5;
inline constexpr int ProbeEverySeconds = 2;
inline constexpr int Probes = 3;
inline constexpr int UnackedSeconds = 10;
inline constexpr int NoticeSeconds = 15;

// Turns the watch above on. Returns what the system refused, in Czech, the first time in the
// process that it refuses anything (so that a room logs it once), and nothing otherwise; the
// connection works either way, it only notices a vanished peer later.
std::optional<std::string> WatchPeer(asio::ip::tcp::socket& s);

// The largest UDP payload there is. A receive buffer this large takes every datagram whole, so
// no system's way of reporting a cut one matters (Wine even completes such a receive twice).
inline constexpr std::size_t DatagramMax = 65536;

// Windows fails the next receive on a UDP socket once a datagram it sent met a closed port. The
// room answers and the finder probes whoever is there, so both turn that off; elsewhere nothing
// happens.
void KeepReceivingAfterUnreachable(asio::ip::udp::socket& s);

// Receive errors on a UDP socket that leave it as good as before: a port that was unreachable a
// moment ago, as Windows reports it where that cannot be turned off, and a datagram too long for
// the buffer.
inline bool Transient(const asio::error_code& ec) {
  return ec == asio::error::connection_refused || ec == asio::error::connection_reset ||
         ec == asio::error::message_size;
}

// "host:port": IPv6 in brackets, an IPv4-mapped IPv6 address as plain IPv4.
std::string AddrText(const asio::ip::address& a, std::int64_t port);

}  // namespace tmavina::net
