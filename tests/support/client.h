// Shared by the client suites and the interface's: a way into the client's private state,
// directions by their keys, and a scripted TCP server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "client/client.h"
#include "net/io.h"
#include "tests/support/eventually.h"

namespace tmavina::client {

struct TestAccess {
  // Only for a client without a connection, whose owner is the caller.
  static void Apply(Client& c, const proto::Msg& m) {
    c.apply(m);
    c.publish();
  }
  static void Pump(Client& c) { c.pump(); }
  // Waits until a connected client's thread has taken up every wish and call made so far.
  static void Drain(Client& c) {
    c.drain([] {});
  }
  // The player wishes to go d: the step the client takes now, if it takes one.
  static std::optional<proto::Msg> Predict(Client& c, const proto::Dir& d) {
    c.want = &d;
    auto m = c.predict();
    c.publish();
    return m;
  }
  // What the client would publish now, whether or not it is news; only for a client without a
  // connection.
  static std::shared_ptr<const View> Fresh(Client& c) { return c.compose(); }
  // How many of the player's steps the room has reported dealt with: no news for the screens,
  // so the view need not carry it.
  static std::int64_t Dealt(Client& c) {
    std::int64_t n = 0;
    c.drain([&] {
      if (auto own = c.mirror.Me()) n = own->Seq;
    });
    return n;
  }
  // The direction waiting to be stepped, by its key; empty for none.
  static std::string Want(Client& c) {
    std::string key;
    c.drain([&] { key = c.want ? std::string(c.want->Key) : ""; });
    return key;
  }
};

// A direction by its key: "u", "d", "l" or "r".
inline const proto::Dir& Dir(std::string_view key) {
  const proto::Dir* d = proto::DirByKey(key);
  if (d == nullptr) throw std::invalid_argument("no such direction");
  return *d;
}

// A TCP server on 127.0.0.1 at a free port that accepts one connection, records the lines it
// receives and writes whatever the test tells it to.
class FakeServer {
 public:
  FakeServer() : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    acceptor.async_accept(sock, [this](std::error_code ec) {
      if (ec) return;
      open = true;
      read();
      flush();
    });
    runner.Start();
  }
  ~FakeServer() { runner.Stop(); }

  int Port() const { return acceptor.local_endpoint().port(); }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(Port()); }

  // Writes raw bytes, in order with earlier writes, once the connection has been accepted.
  void Write(std::string bytes) {
    asio::post(io, [this, b = std::move(bytes)]() mutable {
      out.push_back(std::move(b));
      flush();
    });
  }
  void Send(const proto::Msg& m) { Write(proto::Encode(m) + "\n"); }

  // Ends the connection cleanly once everything written so far has gone out: the client reads
  // the end of the stream.
  void Close() {
    asio::post(io, [this] {
      closing = true;
      flush();
    });
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu);
    return lines;
  }
  // Whether the client has ended the connection (or it broke).
  bool Ended() {
    std::lock_guard lock(mu);
    return ended;
  }
  // Waits until at least n lines have arrived.
  bool WaitLines(std::size_t n) {
    return support::Eventually([&] { return Lines().size() >= n; });
  }

 private:
  void flush() {
    if (!open || writing) return;
    if (out.empty()) {
      if (closing) {
        std::error_code ec;
        sock.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        sock.close(ec);
      }
      return;
    }
    writing = true;
    asio::async_write(sock, asio::buffer(out.front()), [this](std::error_code ec, std::size_t) {
      writing = false;
      out.pop_front();
      if (!ec) flush();
    });
  }

  void read() {
    asio::async_read_until(sock, asio::dynamic_buffer(buf), '\n',
                           [this](std::error_code ec, std::size_t n) {
                             if (ec) {
                               std::lock_guard lock(mu);
                               ended = true;
                               return;
                             }
                             {
                               std::lock_guard lock(mu);
                               lines.push_back(buf.substr(0, n - 1));
                             }
                             buf.erase(0, n);
                             read();
                           });
  }

  net::IoThread runner;
  asio::io_context& io = runner.Io();
  asio::ip::tcp::acceptor acceptor;
  asio::ip::tcp::socket sock{io};
  std::string buf;
  // The io thread's own.
  bool open = false;
  bool writing = false;
  bool closing = false;
  std::deque<std::string> out;
  std::mutex mu;  // guards lines and ended
  std::vector<std::string> lines;
  bool ended = false;
};

}  // namespace tmavina::client
