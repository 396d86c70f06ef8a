// The client's connection: dialling, the reader, the walker and the write queue, all on the
// client's own io_context thread, which owns the mirror too.
#include <deque>
#include <future>
#include <string_view>
#include <thread>

#include <asio.hpp>

#include "client/client.h"
#include "net/io.h"
#include "net/net.h"
#include "net/reason.h"

namespace tmavina::client {

namespace {

constexpr auto dialTimeout = std::chrono::seconds(3);
constexpr auto writeTimeout = std::chrono::seconds(3);
constexpr auto beat = std::chrono::milliseconds(10);
// In a round the server ticks twenty times a second, so this long without a line means the
// connection is dead, whatever the system says. Long enough that a server stalling for a few
// seconds does not throw everybody out.
constexpr auto silenceMax = std::chrono::seconds(10);
constexpr auto silenceCheck = std::chrono::milliseconds(500);
constexpr std::string_view broken = "spojení se serverem se přerušilo";

class steadyClock : public Clock {
 public:
  Time Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<Clock> SteadyClock() {
  static const auto clock = std::make_shared<steadyClock>();
  return clock;
}

struct Client::Link {
  explicit Link(Client& c) : owner(c) {}

  Client& owner;
  net::IoThread runner;
  asio::io_context& io = runner.Io();
  asio::steady_timer dialTimer{io};
  asio::ip::tcp::socket sock{io};
  asio::steady_timer walker{io};
  asio::steady_timer writeDeadline{io};
  asio::steady_timer silence{io};
  std::string addr;  // written before Dial returns, read-only afterwards
  std::function<void(const proto::Msg&)> applied;

  // Client's thread only.
  std::string rbuf;
  std::string writing;
  bool busy = false;
  bool over = false;        // the reader has stopped or a write failed: lines sent now are dropped
  std::string closeReason;  // why this side closed the socket, for the reader's error
  Time lastLine{};          // when the last line arrived, by the client's clock
  bool watching = false;    // the silence timer is armed

  std::mutex wmu;  // guards out
  std::deque<std::string> out;

  void read() {
    asio::async_read_until(sock, asio::dynamic_buffer(rbuf, proto::ClientLineMax), '\n',
                           [this](std::error_code ec, std::size_t) { onRead(ec); });
  }

  void onRead(std::error_code ec) {
    if (!ec) {
      // One read may bring several lines; apply them all before reading on, and show them as
      // one change.
      std::size_t start = 0;
      bool any = false;
      for (std::size_t lf; (lf = rbuf.find('\n', start)) != std::string::npos; start = lf + 1) {
        any = line(std::string_view(rbuf).substr(start, lf - start)) || any;
      }
      rbuf.erase(0, start);
      if (any) settled();
      read();
      return;
    }
    std::string why;
    if (ec == asio::error::eof) {
      if (!rbuf.empty()) line(rbuf);  // the last line may lack its line feed
    } else if (ec == asio::error::not_found) {
      why = "řádek je delší než 4 MiB";
    } else if (!closeReason.empty()) {
      // This side closed the socket; how the system words the aborted read differs (Wine has
      // its own code for it).
      why = closeReason;
    } else if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
      why = "spojení bylo uzavřeno";
    } else {
      why = net::Reason(ec);
    }
    rbuf.clear();
    rbuf.shrink_to_fit();
    drop();
    std::optional<std::string>& err = owner.mirror.Err;
    if (!err) {
      err = std::string(broken);
      if (!why.empty()) *err += " (" + why + ")";
      owner.dirty = true;
    }
    owner.publish();
  }

  // After the lines of one read: a wish that waited for the round or for the own position may
  // go now, and the screens get to see it all.
  void settled() {
    if (owner.mirror.Phase == Phase::Game) watchSilence();
    if (owner.pump(false)) walk();
    owner.publish();
  }

  // Whether the line changed the mirror.
  bool line(std::string_view s) {
    // Any line shows that the server is there, even one this client cannot make sense of.
    lastLine = owner.clock->Now();
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    auto m = proto::Decode(s);
    if (!m) return false;
    owner.apply(*m);
    if (applied) applied(*m);
    return true;
  }

  // Re-checks the silence every silenceCheck of real time while a round runs; in the lobby and
  // after a round the server may rightly say nothing for minutes, and the timer sleeps until
  // the next round. The time itself is the client's clock's, so that tests need not wait.
  void watchSilence() {
    if (watching || over) return;
    watching = true;
    silence.expires_after(silenceCheck);
    silence.async_wait([this](std::error_code ec) {
      watching = false;
      if (ec || over) return;
      if (owner.mirror.Err || owner.mirror.Phase != Phase::Game) return;
      if (owner.clock->Now() - lastLine < silenceMax) return watchSilence();
      // Bytes not yet read came while this thread was held up (a stopped process, a busy
      // machine): the server is alive, and the reader gets to them next.
      std::error_code ignored;
      if (sock.available(ignored) > 0) return watchSilence();
      if (closeReason.empty()) closeReason = "server 10 s neposlal nic";
      sock.close(ignored);
    });
  }

  // Beats only while a wish waits for the pace, so that an idle client sleeps; Move and the
  // room's messages wake it again.
  bool walking = false;  // client's thread only

  void walk() {
    if (walking) return;
    walking = true;
    walker.expires_after(beat);
    walker.async_wait([this](std::error_code ec) {
      walking = false;
      if (ec || owner.mirror.Err) return;
      if (owner.pump()) walk();
    });
  }

  // Nothing more goes out on a connection that is over, and nothing waits for it.
  void drop() {
    over = true;
    std::lock_guard lock(wmu);
    out.clear();
  }

  void flush() {
    if (busy) return;
    if (over) return drop();
    {
      std::lock_guard lock(wmu);
      if (out.empty()) return;
      writing.clear();
      for (const std::string& l : out) writing += l;
      out.clear();
    }
    busy = true;
    writeDeadline.expires_after(writeTimeout);
    writeDeadline.async_wait([this](std::error_code ec) {
      // A cancelled or re-armed deadline is not an expired one.
      if (ec || writeDeadline.expiry() > std::chrono::steady_clock::now()) return;
      closeReason = "server nepřijímá data";
      sock.close(ec);
    });
    asio::async_write(sock, asio::buffer(writing), [this](std::error_code ec, std::size_t) {
      busy = false;
      writeDeadline.cancel();
      if (ec) {
        // Nothing is reported here: a broken connection shows through the reader.
        return drop();
      }
      flush();
    });
  }
};

Client::Client(std::shared_ptr<client::Clock> c) : clock(c ? std::move(c) : SteadyClock()) {
  mirror.clock = clock;
  latest = std::make_shared<const View>(mirror);
}

Client::~Client() {
  if (link) link->runner.Stop();
}

std::string Client::Addr() const {
  return link ? link->addr : std::string();
}

void Client::Start() {
  send(proto::Msg{.T = proto::kind::Start});
}

void Client::Move(const proto::Dir& d) {
  // Without a connection there is no other thread: the caller is the owner.
  if (!link) {
    want = &d;
    pump();
    return;
  }
  asio::post(link->io, [this, wish = &d] {
    want = wish;
    if (pump()) link->walk();
  });
}

void Client::drain(const std::function<void()>& f) {
  if (!link) return f();
  std::promise<void> done;
  asio::post(link->io, [&] {
    f();
    done.set_value();
  });
  done.get_future().wait();
}

void Client::Close() {
  if (!link) return;
  asio::post(link->io, [k = link.get()] {
    if (k->closeReason.empty()) k->closeReason = "spojení bylo uzavřeno";
    std::error_code ec;
    k->sock.close(ec);
  });
}

void Client::send(const proto::Msg& m) {
  if (!link) return;
  std::string l = proto::Encode(m);
  l += '\n';
  {
    std::lock_guard lock(link->wmu);
    link->out.push_back(std::move(l));
  }
  asio::post(link->io, [k = link.get()] { k->flush(); });
}

std::optional<std::pair<std::string, std::uint16_t>> HostPort(const std::string& addr) {
  auto split = net::SplitHostPort(addr);
  if (!split) return std::nullopt;
  return std::pair{std::move(split->Host), split->Port.value_or(proto::GamePort)};
}

namespace {

// The endpoints of host and port, by the deadline. A name is looked up on a thread of its own
// that is left behind when it takes too long: the system's lookup cannot be cancelled, and
// Dial must not wait beyond its time-out.
std::pair<std::vector<asio::ip::tcp::endpoint>, std::error_code> lookup(
    const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
  using result = std::pair<std::vector<asio::ip::tcp::endpoint>, std::error_code>;
  std::error_code ec;
  auto ip = asio::ip::make_address(host, ec);
  if (!ec) return {{asio::ip::tcp::endpoint(ip, port)}, {}};
  auto done = std::make_shared<std::promise<result>>();
  auto answer = done->get_future();
  std::thread([done, host, port] {
    asio::io_context io;
    asio::ip::tcp::resolver r(io);
    std::error_code ec;
    auto found =
        r.resolve(host, std::to_string(port), asio::ip::resolver_base::numeric_service, ec);
    std::vector<asio::ip::tcp::endpoint> eps;
    for (const auto& e : found) eps.push_back(e.endpoint());
    done->set_value({std::move(eps), ec});
  }).detach();
  if (answer.wait_until(deadline) != std::future_status::ready) {
    return {{}, asio::error::timed_out};
  }
  return answer.get();
}

}  // namespace

std::pair<std::unique_ptr<Client>, std::error_code> Dial(const std::string& addr,
                                                         const std::string& name,
                                                         const std::string& animal,
                                                         const std::string& token,
                                                         DialOptions opts) {
  auto target = HostPort(addr);
  if (!target) return {nullptr, std::make_error_code(std::errc::invalid_argument)};
  auto deadline = std::chrono::steady_clock::now() + dialTimeout;
  auto [eps, lookupErr] = lookup(target->first, target->second, deadline);
  if (lookupErr) return {nullptr, lookupErr};

  auto c = std::make_unique<Client>(std::move(opts.Clock));
  c->link = std::make_unique<Client::Link>(*c);
  Client::Link& k = *c->link;
  k.applied = std::move(opts.Applied);

  // Whichever of the connect and the deadline finishes first decides; the other is ignored.
  struct dialing {
    std::promise<std::error_code> done;
    bool finished = false;
  };
  auto st = std::make_shared<dialing>();
  auto result = st->done.get_future();
  k.runner.Start();
  asio::post(k.io, [&k, st, eps = std::move(eps), deadline] {
    auto finish = [&k, st](std::error_code ec) {
      if (st->finished) return;
      st->finished = true;
      k.dialTimer.cancel();
      std::error_code ignored;
      if (ec) {
        k.sock.close(ignored);
      } else {
        k.sock.set_option(asio::ip::tcp::no_delay(true), ignored);
        net::WatchPeer(k.sock);
        auto ep = k.sock.remote_endpoint(ignored);
        k.addr = net::AddrText(ep.address(), ep.port());
      }
      st->done.set_value(ec);
    };
    k.dialTimer.expires_at(deadline);
    k.dialTimer.async_wait([finish](std::error_code ec) {
      if (!ec) finish(asio::error::timed_out);
    });
    asio::async_connect(
        k.sock, eps, [finish](std::error_code ec, const asio::ip::tcp::endpoint&) { finish(ec); });
  });
  if (std::error_code ec = result.get()) return {nullptr, ec};

  // The greeting is queued before the tasks start, so it is the first line the server reads.
  Client::Link* kp = &k;
  c->changed = std::move(opts.Changed);
  c->connected(k.addr);
  c->send(proto::Msg{.T = proto::kind::Hello, .Name = name, .Animal = animal, .Token = token});
  asio::post(k.io, [kp] {
    kp->owner.publish();  // with the address
    kp->read();
  });
  return {std::move(c), std::error_code()};
}

}  // namespace tmavina::client
