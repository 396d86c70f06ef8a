#include "server/server.h"

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "server/state.h"

namespace tmavina::server {

using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

constexpr auto TickPeriod = 50ms;
constexpr auto WriteDeadline = 5s;
constexpr char Probe[] = "TMAVINA?";
constexpr std::size_t ProbeLen = sizeof Probe - 1;

void logToStderr(const std::string& line) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string out = std::string(stamp) + " " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

std::string addressText(const tcp::endpoint& ep) {
  asio::ip::address a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  std::string host = a.to_string();
  if (a.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

}  // namespace

struct Server::Impl {
  // Declared first so that it outlives every socket and timer below.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  Server& srv;
  const int gamePort;
  const int probePort;
  int port = 0;

  tcp::acceptor acceptor{io};
  udp::socket probe{io};
  std::array<char, 64> probeBuf{};
  udp::endpoint probeFrom;
  asio::steady_timer tick{io};
  Clock::time_point nextTick;
  std::thread thread;

  std::mutex mu;
  State state;

  Impl(Server& s, int gamePort, int probePort)
      : srv(s), gamePort(gamePort), probePort(probePort), state(s.Room, s.Token) {
    state.log = [this](const std::string& line) {
      if (srv.Log) srv.Log(line);
    };
    state.seeds = [this] { return srv.Seeds ? srv.Seeds() : ClockSeed(); };
  }

  std::error_code open();
  std::error_code answerProbes();
  void receiveProbe();
  void loop();
  void accept();
};

namespace {

// One accepted connection: the reader (serve) and the writer draining the outbox.
class Session : public Conn, public std::enable_shared_from_this<Session> {
 public:
  Session(asio::io_context& io, std::mutex& mu, State& state, tcp::socket sock)
      : mu(mu), state(state), sock(std::move(sock)), deadline(io) {
    asio::error_code ec;
    // Ticks are small and late ones are worthless: send each at once.
    this->sock.set_option(tcp::no_delay(true), ec);
    auto ep = this->sock.remote_endpoint(ec);
    addr = ec ? "?" : addressText(ep);
  }

  void serve() { read(); }

  // Under the room's lock, from whichever thread: the socket is touched on the io thread only.
  void push(const Line& line) override {
    switch (out.push(line)) {
      case Outbox::Pushed::Wake:
        asio::post(sock.get_executor(), [self = shared_from_this()] { self->write(); });
        break;
      case Outbox::Pushed::Full:
        asio::post(sock.get_executor(), [self = shared_from_this()] { self->close(); });
        break;
      default:
        break;
    }
  }

  std::string remote() const override { return addr; }

 private:
  std::mutex& mu;
  State& state;
  tcp::socket sock;
  asio::steady_timer deadline;
  std::string buf;
  Outbox out;
  std::string addr;

  void read() {
    asio::async_read_until(sock, asio::dynamic_buffer(buf, proto::ServerLineMax), '\n',
                           [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                             // Errors include a line too long for the buffer (not_found): a
                             // disconnect either way.
                             if (ec) return self->finish();
                             std::string_view line(self->buf.data(), n - 1);
                             if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                             if (auto m = proto::Decode(line)) {
                               std::lock_guard lk(self->mu);
                               self->state.handle(self, *m);
                             }
                             self->buf.erase(0, n);
                             self->read();
                           });
  }

  void write() {
    Line line = out.front();
    if (!line) return;
    deadline.expires_after(WriteDeadline);
    deadline.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      // A wait that completed just as the write finished must not cut a healthy connection.
      if (!ec && self->deadline.expiry() <= Clock::now()) self->close();
    });
    asio::async_write(sock, asio::buffer(*line),
                      [self = shared_from_this(), line](const asio::error_code& ec, std::size_t) {
                        self->deadline.expires_at(Clock::time_point::max());
                        if (ec) return self->close();
                        self->out.pop();
                        self->write();
                      });
  }

  void close() {
    asio::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.close(ignored);
    deadline.cancel();
  }

  void finish() {
    close();
    std::lock_guard lk(mu);
    out.close();
    state.leave(*this);
  }
};

}  // namespace

std::error_code Server::Impl::open() {
  asio::error_code ec;
  // Dual-stack where the system has IPv6, plain IPv4 where it has not.
  tcp::endpoint ep(tcp::v6(), static_cast<unsigned short>(gamePort));
  acceptor.open(ep.protocol(), ec);
  if (!ec) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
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
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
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
  probe.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(probePort)), ec);
  // Replies are best effort: never let a full send buffer hold up the io thread.
  if (!ec) probe.non_blocking(true, ec);
  if (ec) {
    asio::error_code ignored;
    probe.close(ignored);
    return ec;
  }
  receiveProbe();
  return {};
}

void Server::Impl::receiveProbe() {
  probe.async_receive_from(
      asio::buffer(probeBuf), probeFrom, [this](const asio::error_code& ec, std::size_t n) {
        // A datagram larger than the buffer is simply no probe.
        if (ec && ec != asio::error::message_size) return;
        if (!ec && n == ProbeLen && std::memcmp(probeBuf.data(), Probe, ProbeLen) == 0) {
          proto::RoomInfo info{.Name = srv.Room, .Port = port};
          {
            std::lock_guard lk(mu);
            info.Players = state.online();
            info.Phase = state.phase;
          }
          std::string data = proto::EncodeRoom(info);
          asio::error_code ignored;
          probe.send_to(asio::buffer(data), probeFrom, 0, ignored);
        }
        receiveProbe();
      });
}

void Server::Impl::loop() {
  tick.expires_at(nextTick);
  tick.async_wait([this](const asio::error_code& ec) {
    if (ec) return;
    {
      std::lock_guard lk(mu);
      if (state.phase == proto::phase::Game) state.step();
    }
    nextTick = NextTick(nextTick, Clock::now(), TickPeriod);
    loop();
  });
}

void Server::Impl::accept() {
  acceptor.async_accept([this](const asio::error_code& ec, tcp::socket sock) {
    if (ec) return;  // no further connections; the existing ones carry on
    std::make_shared<Session>(io, mu, state, std::move(sock))->serve();
    accept();
  });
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
  impl->io.stop();
  if (impl->thread.joinable()) impl->thread.join();
  std::lock_guard lk(impl->mu);
  impl->state.clients.clear();
}

std::error_code Server::Listen() {
  if (impl->thread.joinable()) return asio::error::already_started;
  if (auto ec = impl->open()) return ec;
  if (auto ec = impl->answerProbes()) {
    Log("Hledání místností nepůjde (" + ec.message() + "), hráči musí napsat adresu ručně.");
  }
  impl->nextTick = Clock::now() + TickPeriod;
  impl->loop();
  impl->accept();
  impl->thread = std::thread([this] { impl->io.run(); });
  return {};
}

int Server::Port() const {
  return impl->port;
}

void Server::Start() {
  std::lock_guard lk(impl->mu);
  impl->state.start();
}

std::pair<std::string, std::vector<std::string>> Server::Status() {
  std::lock_guard lk(impl->mu);
  std::vector<std::string> labels;
  for (const auto& [id, p] : impl->state.players) {
    if (p.Online)
      labels.push_back(std::string(proto::AnimalByKey(p.Animal).Picture) + " " + p.Name);
  }
  return {impl->state.phase, labels};
}

void Server::locked(const std::function<void(State&)>& f) {
  std::lock_guard lk(impl->mu);
  f(impl->state);
}

}  // namespace tmavina::server
