#include "server/server.h"

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>

#include "net/io.h"
#include "net/net.h"
#include "net/reason.h"
#include "server/outbox.h"
#include "server/recorder.h"
#include "server/state.h"
#include "sys/sys.h"

namespace tmavina::server {

using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

constexpr auto tickPeriod = 50ms;
constexpr auto writeDeadline = 5s;

void logToStderr(const std::string& line) {
  std::time_t t = std::time(nullptr);
  std::tm tm = sys::LocalTime(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string out = std::string(stamp) + " " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace

namespace {

class Session;

// What the sessions share: the io thread, the room's lock, and under it the rules with the
// greeter at their door and the recorder watching their ticks, and the writers that lines were
// queued for while the lock was held.
struct Hub {
  Hub(net::IoThread& runner, std::string name, std::string token,
      std::function<void(const std::string&)> log, std::function<std::int64_t()> seeds)
      : runner(runner),
        io(runner.Io()),
        state(std::move(name), std::move(token),
              Hooks{.log = log,
                    .seeds = std::move(seeds),
                    .admit = [this](const Conn& c, bool creates) {
                      return greeter.admit(net::HostOf(c.remote()), creates, state.rounds(),
                                           Clock::now());
                    }}) {
    greeter.log = log;
    this->log = std::move(log);
  }

  net::IoThread& runner;
  asio::io_context& io;
  std::function<void(const std::string&)> log;  // the room's log, under mu
  std::mutex mu;
  Greeter greeter;
  Recorder recorder;
  State state;
  std::vector<std::shared_ptr<Session>> wake;  // guarded by mu
  // The io thread's list of writers being started, kept between ticks with its room, so that
  // wake does not grow from nothing every tick.
  std::vector<std::shared_ptr<Session>> starting;
  // What one connection at a time works with, kept here rather than in each so that a tick
  // finds them in the cache: a read, its messages, and a batch being written. io thread only.
  std::vector<proto::Msg> msgs;
  // What a read brought, in order: a step as it is, any other line as an index into msgs.
  struct Heard {
    proto::StepLine step;
    std::size_t msg;  // into msgs, for a line that is not a step
  };
  std::vector<Heard> heard;
  std::vector<char> readBuf = std::vector<char>(4096);
  std::vector<Line> lines;
  std::vector<asio::const_buffer> pieces;
  bool playing = false;  // a round ran at the last tick; io thread only

  // Where the system allows, the sessions' sockets are watched by a set of the room's own,
  // read only when they have something and written, past what a socket takes at once, when
  // they have room: an asynchronous read would read again right after every read that got
  // something, and a player's socket almost always answers that second read with nothing, one
  // system call per message for nothing. Outside a round the thread waits for the set; in a
  // round it looks at it once per tick, just before the tick. io thread only.
#ifndef _WIN32
  net::SocketSet sockets{io};
  // The sessions watched, each under its own address, which is its tag in the set. One that
  // stops being watched while the set's news is being served stays alive in retired until
  // then, so that a tag still on the list names a session, if a closed one.
  std::unordered_map<Session*, std::shared_ptr<Session>> watched;
  std::vector<std::shared_ptr<Session>> retired;
  std::vector<net::SocketSet::Event> ready;
  bool serving = false;
  bool awaiting = false;
#endif
#ifndef _WIN32
  // Watches s from now on; what the system said if it will not.
  std::error_code watch(Session& s);
#endif
  void unwatch(Session& s);
  // Whether s is to be told when it has room to write; false when the system refused.
  bool wantWrite(Session& s, bool want);
  // Reads or writes every watched session that has something to read or room it waits for.
  void serveReady();
  // Outside a round: serves as soon as any watched session is ready, and again after.
  void awaitReady();

  // Runs f on the state under the lock, then starts the idle writers that got lines: on the
  // io thread at once, from any other thread by one posted handler.
  template <typename F>
  void locked(F&& f);
};

}  // namespace

struct Server::Impl {
#ifndef _WIN32
  // Where the players' sockets live: a context nobody runs. The room reads and writes them
  // through its own set (see Hub) and never waits for them through Asio, whose reactor would
  // otherwise take every arrival on every socket for one more event to dispatch. First, as
  // sessions that handlers of the running context hold go when it goes.
  asio::io_context sockets;
#endif
  // Declared before the rest so that it outlives every socket and timer below.
  net::IoThread runner;
  asio::io_context& io = runner.Io();
  Server& srv;
  const int gamePort;
  const int probePort;
  int port = 0;

  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  Clock::duration acceptWait{};
  udp::socket probe{io};
  std::array<char, net::DatagramMax> probeBuf{};
  udp::endpoint probeFrom;
  asio::steady_timer tick{io};  // the beat while no round runs
  Clock::time_point tickAt;     // when the next tick is due

  Hub room;

  Impl(Server& s, int gamePort, int probePort)
      : srv(s),
        gamePort(gamePort),
        probePort(probePort),
        room(
            runner, s.Room, s.Token, [this](const std::string& line) { log(line); },
            [this] { return srv.Seeds ? srv.Seeds() : clockSeed(); }) {}

  // A line of the room's log; under the room's lock, like every other line.
  void log(const std::string& line) {
    if (srv.Log) srv.Log(line);
  }

  std::error_code open();
  std::error_code answerProbes();
  void receiveProbe();
  void beat();
  void loop();
  void accept();
};

namespace {

// One accepted connection: the reader (serve) and the writer draining the outbox.
class Session : public Conn, public std::enable_shared_from_this<Session> {
 public:
  Session(Hub& room, tcp::socket sock)
      : room(room), sock(std::move(sock)), deadline(room.io), greeting(room.io) {
    asio::error_code ec;
    // Ticks are small and late ones are worthless: send each at once.
    this->sock.set_option(tcp::no_delay(true), ec);
    // A player whose network vanished leaves the room instead of staying online for ever.
    if (auto refused = net::WatchPeer(this->sock)) {
      std::lock_guard lk(room.mu);
      room.log(*refused);
    }
    // Writes are tried at once and finished by an asynchronous write only when the socket is
    // full.
    this->sock.non_blocking(true, ec);
    auto ep = this->sock.remote_endpoint(ec);
    addr = ec ? "?" : net::AddrText(ep.address(), ep.port());
  }

  void serve() {
    // A real client greets at once; a connection that does not only holds a descriptor.
    greeting.expires_after(room.greeter.limits.Greeting);
    greeting.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec) return;
      bool greeted;
      {
        std::lock_guard lk(self->room.mu);
        greeted = self->id != 0;
      }
      if (!greeted) self->close();
    });
    rbuf.resize(4096);
#ifdef _WIN32
    read();
#else
    if (auto ec = room.watch(*this)) {
      {
        std::lock_guard lk(room.mu);
        room.log("Spojení od " + addr + " nejde sledovat (" + net::Reason(ec) + "), zavírám ho.");
      }
      close();
    }
#endif
  }

  // Reads what waits, until a read leaves room in the buffer; io thread only, when the room's
  // set says the socket has something. What is left is reported again at the next look. With
  // no line begun, as is usual, the read goes to the room's buffer, which a tick finds in the
  // cache where this connection's own would not be; only the beginning of a line that has not
  // come whole moves here.
  void readNow() {
    if (!sock.is_open()) return;
    for (;;) {
      const bool fresh = have == 0;
      if (!fresh && have == rbuf.size())
        rbuf.resize(std::min(rbuf.size() * 2, proto::ServerLineMax));
      char* into = fresh ? room.readBuf.data() : rbuf.data() + have;
      const std::size_t space = fresh ? room.readBuf.size() : rbuf.size() - have;
      asio::error_code ec;
      const std::size_t n = sock.read_some(asio::buffer(into, space), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return;
      if (ec) return finish();
      if (fresh) {
        std::size_t left = n;
        if (!handleLines(into, left)) return;
        if (rbuf.size() < left) rbuf.resize(left);
        std::memcpy(rbuf.data(), into, left);
        have = left;
      } else {
        have += n;
        if (!handleLines(rbuf.data(), have)) return;
      }
      if (n < space) return;
    }
  }

  // Under the room's lock, from whichever thread: the socket is touched on the io thread only.
  void push(const Line& line) override {
    pushed(out.push(line));
  }
  void pushLobby(const Line& line) override {
    pushed(out.push(line, true));
  }

  std::string remote() const override {
    return addr;
  }
  tcp::socket& socket() {
    return sock;
  }

  // Writes everything waiting, in one gather write per batch; io thread only. A batch the
  // socket takes whole, as nearly every tick's is, is put together in the room's lists, which
  // the previous connection has just used; only what must wait for room moves to this
  // connection's own.
  void flush() {
    // Lines written whole and not yet told to the outbox: told with the next take, which looks
    // for more in the same hold of its lock.
    std::size_t done = 0;
    while (!inFlight) {
      std::vector<Line>& lines = room.lines;
      std::vector<asio::const_buffer>& pieces = room.pieces;
      lines.clear();
      if (out.take(lines, done) == 0) return;
      done = 0;
      pieces.clear();
      for (const Line& l : lines) pieces.emplace_back(l->data(), l->size());
      std::size_t at = 0;  // the first of pieces not yet written whole
      // As much as the socket takes now; a system call takes at most 64 pieces.
      while (at < pieces.size()) {
        asio::error_code ec;
        // One line, as most ticks are, by a plain send, which spares the kernel the gather
        // list.
        std::size_t n = pieces.size() - at == 1
                            ? sock.write_some(pieces[at], ec)
                            : sock.write_some(std::span(pieces).subspan(at), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) break;
        if (ec) return close();
        done += advance(pieces, at, n);
        // Within a long batch the lines written so far make room at once: a reader that keeps
        // up may have read them already.
        if (at < pieces.size() && done > 0) {
          out.written(done);
          done = 0;
        }
      }
      if (at == pieces.size()) continue;
      // The rest when the reader makes room. Each line has its own time to go out: the clock
      // starts again whenever a line has been written whole.
      const auto from = static_cast<std::ptrdiff_t>(at);
      batch.assign(std::make_move_iterator(lines.begin() + from),
                   std::make_move_iterator(lines.end()));
      bufs.assign(pieces.begin() + from, pieces.end());
      next = 0;
      inFlight = true;
      started = Clock::now();
      armDeadline();
      writeRest();
      return;
    }
  }

 private:
  // What every tick touches on every connection comes first and together: after 50 ms of
  // sleep none of it is in the cache, and each line of it costs a miss per connection.
  Hub& room;
  tcp::socket sock;
  Outbox out;
  // io thread only
  bool inFlight = false;    // the rest of a batch waits for room
  std::vector<Line> batch;  // that rest's lines, kept alive until written
  std::vector<asio::const_buffer> bufs;
  std::size_t next = 0;  // the first of bufs not yet written whole

  asio::steady_timer deadline;
  asio::steady_timer greeting;
  std::string addr;

  // io thread only
  std::vector<char> rbuf;
  std::size_t have = 0;
  Clock::time_point started;
  bool deadlineArmed = false;
  bool leaving = false;  // the player leaves, or has left, the room

  // Under the room's lock.
  void pushed(Outbox::Pushed r) {
    if (r == Outbox::Pushed::Wake) {
      room.wake.push_back(shared_from_this());
    } else if (r == Outbox::Pushed::Full) {
      asio::post(room.io, [self = shared_from_this()] { self->close(); });
    }
  }

  void read() {
    if (have == rbuf.size()) rbuf.resize(std::min(rbuf.size() * 2, proto::ServerLineMax));
    sock.async_read_some(asio::buffer(rbuf.data() + have, rbuf.size() - have),
                         [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                           if (ec) return self->finish();
                           self->have += n;
                           if (self->handleLines(self->rbuf.data(), self->have)) self->read();
                         });
  }

  // Every complete line in data[0, len), handled under one hold of the lock; what is left moves
  // to the front and len becomes its length. False when the connection ends.
  bool handleLines(char* data, std::size_t& len) {
    std::vector<proto::Msg>& msgs = room.msgs;
    std::vector<Hub::Heard>& heard = room.heard;
    msgs.clear();
    heard.clear();
    std::size_t start = 0;
    bool tooLong = false;
    for (;;) {
      const char* from = data + start;
      auto* lf = static_cast<const char*>(std::memchr(from, '\n', len - start));
      if (!lf) break;
      std::size_t n = static_cast<std::size_t>(lf - from);
      if (n + 1 > proto::ServerLineMax) {
        tooLong = true;
        break;
      }
      std::string_view line(from, n);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (auto step = proto::DecodeStep(line)) {
        heard.push_back({.step = *step, .msg = 0});
      } else if (auto m = proto::Decode(line)) {
        heard.push_back({.step = {}, .msg = msgs.size()});
        msgs.push_back(std::move(*m));
      }
      start += n + 1;
    }
    bool refused = false;
    if (!heard.empty()) {
      room.locked([&](State& st) {
        for (const Hub::Heard& h : heard) {
          if (h.step.D) {
            st.step(*this, h.step.D, h.step.Seq);
          } else if (!st.handle(shared_from_this(), msgs[h.msg])) {
            refused = true;
            break;
          }
        }
      });
    }
    std::memmove(data, data + start, len - start);
    len -= start;
    // A line that fills the whole buffer without its line feed is too long.
    if (refused || tooLong || len >= proto::ServerLineMax) {
      finish();
      return false;
    }
    return true;
  }

  // Moves past n bytes written from bufs[next...]; how many lines went out to their end.
  std::size_t wrote(std::size_t n) {
    return advance(bufs, next, n);
  }

  // Moves at past n bytes written from pieces[at...]; how many pieces went out to their end.
  static std::size_t advance(std::vector<asio::const_buffer>& pieces, std::size_t& at,
                             std::size_t n) {
    const std::size_t from = at;
    while (n > 0) {
      if (n >= pieces[at].size()) {
        n -= pieces[at].size();
        ++at;
      } else {
        pieces[at] += n;
        n = 0;
      }
    }
    return at - from;
  }

  // Writes bufs[next...] as the socket makes room; io thread only.
  void writeRest() {
#ifndef _WIN32
    // The room's set says when.
    if (!room.wantWrite(*this, true)) {
      inFlight = false;
      close();
    }
#else
    sock.async_write_some(std::span(bufs).subspan(next),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                            if (ec) {
                              self->inFlight = false;
                              return self->close();
                            }
                            // Lines that went out to their end leave the outbox at once, so
                            // that a long batch does not hold room a reader has already made.
                            const std::size_t lines = self->wrote(n);
                            const bool whole = lines > 0;
                            if (whole) self->out.written(lines);
                            if (self->next < self->bufs.size()) {
                              if (whole) self->started = Clock::now();
                              return self->writeRest();
                            }
                            self->inFlight = false;
                            self->flush();
                          });
#endif
  }

 public:
  // The room's set says the socket has room for what waits to be written; io thread only.
  void writable() {
    if (!inFlight || !sock.is_open()) return;
    while (next < bufs.size()) {
      asio::error_code ec;
      const std::size_t n = sock.write_some(std::span(bufs).subspan(next), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return;
      if (ec) {
        inFlight = false;
        return close();
      }
      // As above: lines written to their end leave the outbox at once.
      const std::size_t lines = wrote(n);
      if (lines > 0) {
        out.written(lines);
        started = Clock::now();
      }
    }
    inFlight = false;
    if (!room.wantWrite(*this, false)) return close();
    flush();
  }

 private:
  // A deadline that is armed at most once at a time and re-armed for the line under way when
  // it fires, so that a healthy connection does not pay for a timer on every write.
  void armDeadline() {
    if (deadlineArmed) return;
    deadlineArmed = true;
    deadline.expires_at(started + writeDeadline);
    deadline.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      self->deadlineArmed = false;
      if (ec || !self->inFlight) return;
      if (Clock::now() >= self->started + writeDeadline) return self->close();
      self->armDeadline();
    });
  }

  // Ends the connection from anywhere on the io thread; the player leaves the room by a
  // handler of its own, as a read that ends does not run inside whatever closed it.
  void close() {
    const auto self = shared_from_this();  // the room's set may hold the last reference
    shut();
    if (leaving) return;
    leaving = true;
    asio::post(room.io, [self] { self->leave(); });
  }

  // Ends the connection from its reader: the player leaves at once.
  void finish() {
    const auto self = shared_from_this();
    shut();
    if (leaving) return;
    leaving = true;
    leave();
  }

  void shut() {
    room.unwatch(*this);
    asio::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.close(ignored);
    deadline.cancel();
    greeting.cancel();
  }

  void leave() {
    room.locked([&](State& st) {
      out.close();
      st.leave(*this);
    });
  }
};

}  // namespace

template <typename F>
void Hub::locked(F&& f) {
  // On the io thread the woken writers are started right here, from a list that keeps its
  // room; a flush never comes back here, but should one, it gets a list of its own.
  const bool here = runner.OnThread() && starting.empty();
  std::vector<std::shared_ptr<Session>> posted;
  {
    std::lock_guard lk(mu);
    f(state);
    if (wake.empty()) return;
    wake.swap(here ? starting : posted);
  }
  if (here) {
    for (auto& s : starting) s->flush();
    starting.clear();
  } else if (runner.OnThread()) {
    for (auto& s : posted) s->flush();
  } else {
    asio::post(io, [posted = std::move(posted)] {
      for (auto& s : posted) s->flush();
    });
  }
}

#ifndef _WIN32
std::error_code Hub::watch(Session& s) {
  if (auto ec = sockets.Add(s.socket().native_handle(), &s)) return ec;
  watched.emplace(&s, s.shared_from_this());
  return {};
}
#endif

bool Hub::wantWrite(Session& s, bool want) {
#ifdef _WIN32
  (void)s;
  (void)want;
  return false;
#else
  return sockets.WantWrite(s.socket().native_handle(), &s, want);
#endif
}

void Hub::unwatch(Session& s) {
#ifdef _WIN32
  (void)s;
#else
  auto it = watched.find(&s);
  if (it == watched.end()) return;
  sockets.Remove(s.socket().native_handle());
  if (serving) retired.push_back(std::move(it->second));
  watched.erase(it);
#endif
}

void Hub::serveReady() {
#ifndef _WIN32
  sockets.Ready(ready);
  serving = true;
  for (const net::SocketSet::Event& e : ready) {
    // Serving one may have closed another that is still on the list: its socket is closed,
    // and both do nothing then.
    auto* s = static_cast<Session*>(e.tag);
    if (e.write) s->writable();
    if (e.read) s->readNow();
  }
  serving = false;
  retired.clear();
#endif
}

void Hub::awaitReady() {
#ifndef _WIN32
  if (awaiting) return;
  awaiting = true;
  sockets.Await([this](const asio::error_code& ec) {
    awaiting = false;
    if (ec) return;
    serveReady();
    if (!playing) awaitReady();
  });
#endif
}

std::error_code Server::Impl::open() {
  asio::error_code ec;
  // Dual-stack where the system has IPv6, plain IPv4 where it has not.
  tcp::endpoint ep(tcp::v6(), static_cast<unsigned short>(gamePort));
  acceptor.open(ep.protocol(), ec);
  if (!ec) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) net::BindOwned(acceptor, ep, ec);
    if (ec == std::errc::address_not_available || ec == std::errc::address_family_not_supported ||
        ec == std::errc::invalid_argument) {
      asio::error_code ignored;
      acceptor.close(ignored);
    } else if (ec) {
      asio::error_code ignored;
      acceptor.close(ignored);
      return ec;
    }
  }
  if (!acceptor.is_open()) {
    ep = tcp::endpoint(tcp::v4(), static_cast<unsigned short>(gamePort));
    acceptor.open(ep.protocol(), ec);
    if (ec) return ec;
    net::BindOwned(acceptor, ep, ec);
    if (ec) {
      asio::error_code ignored;
      acceptor.close(ignored);
      return ec;
    }
  }
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    acceptor.close(ignored);
    return ec;
  }
  port = acceptor.local_endpoint().port();
  return {};
}

std::error_code Server::Impl::answerProbes() {
  asio::error_code ec;
  probe.open(udp::v4(), ec);
  if (ec) return ec;
  net::BindOwned(probe, udp::endpoint(udp::v4(), static_cast<unsigned short>(probePort)), ec);
  // Replies are best effort: never let a full send buffer hold up the io thread.
  if (!ec) probe.non_blocking(true, ec);
  if (!ec) net::KeepReceivingAfterUnreachable(probe);
  if (ec) {
    asio::error_code ignored;
    probe.close(ignored);
    return ec;
  }
  receiveProbe();
  return {};
}

void Server::Impl::receiveProbe() {
  probe.async_receive_from(asio::buffer(probeBuf), probeFrom,
                           [this](const asio::error_code& ec, std::size_t n) {
                             if (ec && !net::Transient(ec)) return;
                             if (!ec && std::string_view(probeBuf.data(), n) == proto::Probe) {
                               proto::RoomInfo info{.Name = srv.Room, .Port = port};
                               {
                                 std::lock_guard lk(room.mu);
                                 info.Players = room.state.online();
                                 info.Phase = proto::PhaseText(room.state.phase());
                               }
                               std::string data = proto::EncodeRoom(info);
                               asio::error_code ignored;
                               probe.send_to(asio::buffer(data), probeFrom, 0, ignored);
                             }
                             receiveProbe();
                           });
}

// One tick, on the io thread.
void Server::Impl::beat() {
  room.locked([this](State& st) {
    st.tick();
    room.playing = st.phase() == Phase::Game;
  });
  tickAt = nextTick(tickAt, Clock::now(), tickPeriod);
  if (!room.playing) room.awaitReady();
}

// Outside a round the ticks come from a timer. In a round the io thread keeps the beat itself
// between its sleeps (see Listen), so that a tick does not cost the timer's re-arming twice.
void Server::Impl::loop() {
  tick.expires_at(tickAt);
  tick.async_wait([this](const asio::error_code& ec) {
    if (ec) return;
    beat();
    if (!room.playing) loop();
  });
}

void Server::Impl::accept() {
  const auto accepted = [this](const asio::error_code& ec, tcp::socket sock) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: the room goes on taking players once it can, trying again
      // after a pause that grows to a second.
      if (acceptWait == Clock::duration::zero()) {
        std::lock_guard lk(room.mu);
        log("Nové spojení nejde přijmout (" + net::Reason(ec) + "), zkouším to znovu.");
      }
      acceptWait = std::clamp<Clock::duration>(2 * acceptWait, 10ms, 1s);
      acceptPause.expires_after(acceptWait);
      acceptPause.async_wait([this](const asio::error_code& ec) {
        if (!ec) accept();
      });
      return;
    }
    acceptWait = Clock::duration::zero();
    std::make_shared<Session>(room, std::move(sock))->serve();
    accept();
  };
#ifdef _WIN32
  acceptor.async_accept(accepted);
#else
  acceptor.async_accept(sockets, accepted);
#endif
}

Server::Server(std::string room, std::string token, int gamePort, int probePort)
    : Room(std::move(room)),
      Token(std::move(token)),
      Log(logToStderr),
      impl(std::make_unique<Impl>(*this, gamePort, probePort)) {}

std::unique_ptr<Server> Server::New(std::string room, std::string token, int gamePort,
                                    int probePort) {
  return std::unique_ptr<Server>(
      new Server(std::move(room), std::move(token), gamePort, probePort));
}

Server::~Server() {
  impl->runner.Stop();
  std::lock_guard lk(impl->room.mu);
  impl->room.state.dropConnections();
  impl->room.wake.clear();
}

std::error_code Server::Listen() {
  if (impl->runner.Started()) return asio::error::already_started;
  sys::RaiseFileLimit();
  {
    std::lock_guard lk(impl->room.mu);
    impl->room.greeter.limits = Limits;
    impl->room.state.observe(Record ? &impl->room.recorder : nullptr);
  }
  if (auto ec = impl->open()) return ec;
  if (auto ec = impl->answerProbes()) {
    // Through the room's log, under its lock like every other line.
    std::lock_guard lk(impl->room.mu);
    impl->log("Hledání místností nepůjde (" + net::Reason(ec, impl->probePort) +
              "), hráči musí napsat adresu ručně.");
  }
  impl->tickAt = Clock::now() + tickPeriod;
  impl->loop();
  impl->accept();
  impl->room.awaitReady();
  // In a round every step waits for the tick anyway: the thread wakes only for the ticks, and
  // plays each one after what arrived before it.
  impl->runner.Start({.until = [impl = impl.get()]() -> std::optional<Clock::time_point> {
                        if (!impl->room.playing) return std::nullopt;
                        return impl->tickAt;
                      },
                      .woke =
                          [impl = impl.get()] {
                            if (!impl->room.playing) return;
                            impl->room.serveReady();
                            impl->beat();
                            if (!impl->room.playing) impl->loop();
                          }});
  return {};
}

int Server::Port() const {
  return impl->port;
}

void Server::Start() {
  impl->room.locked([](State& st) { st.start(); });
}

std::pair<std::string, std::vector<std::string>> Server::Status() {
  std::lock_guard lk(impl->room.mu);
  std::vector<std::string> labels;
  for (const auto& [id, p] : impl->room.state.players()) {
    if (p.Online)
      labels.push_back(std::string(proto::AnimalByKey(p.Animal).Picture) + " " + p.Name);
  }
  return {proto::PhaseText(impl->room.state.phase()), labels};
}

Look Server::Follow(Recording& into) {
  std::lock_guard lk(impl->room.mu);
  impl->room.recorder.take(into);
  return impl->room.state.look();
}

void Server::locked(const std::function<void(State&)>& f) {
  impl->room.locked(f);
}

}  // namespace tmavina::server
