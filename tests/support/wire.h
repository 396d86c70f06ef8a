// A bare TCP line client for driving a real Server on loopback; every wait is bounded so a
// broken server fails a test instead of hanging it.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>
#include <asio.hpp>

#include "proto/proto.h"
#include "tests/support/loopback.h"

namespace tmavina::server {

// Generous: the wait ends as soon as the line comes, and sanitizer builds on a busy machine are
// slow.
inline constexpr int WaitMs = 20000;

class Wire {
 public:
  // rcvbuf > 0 shrinks the receive buffer before connecting, so a client that stops reading
  // backs up quickly.
  explicit Wire(int port, int rcvbuf = 0) {
    open(rcvbuf);
    connect(port);
  }
  // Not connected yet: whatever descriptors the wire needs are taken now, none by connect().
  Wire() { open(0); }
  ~Wire() { close(); }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  void connect(int port) {
    std::error_code ec;
    sock.connect(support::Loopback(port), ec);
    if (ec) {
      ADD_FAILURE() << "connect to port " << port << " failed: " << ec.message();
    }
  }

  void close() {
    std::error_code ec;
    sock.close(ec);
  }

  // Asio sends without raising SIGPIPE, so a peer that is gone only fails the send.
  void raw(std::string_view s) {
    std::error_code ec;
    asio::write(sock, asio::buffer(s.data(), s.size()), ec);
    if (ec) ADD_FAILURE() << "send failed: " << ec.message();
  }
  void send(const proto::Msg& m) { raw(proto::Encode(m) + "\n"); }
  void hello(const std::string& name, const std::string& animal = "",
             const std::string& token = "") {
    send({.T = "hello", .Name = name, .Animal = animal, .Token = token});
  }

  // The next line without its line feed; nothing at the end of the stream or after the wait.
  std::optional<std::string> line(int waitMs = WaitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (auto lf = buf.find('\n'); lf != std::string::npos) {
        std::string l = buf.substr(0, lf);
        buf.erase(0, lf + 1);
        return l;
      }
      if (eof) return std::nullopt;
      if (!reading) {
        reading = true;
        sock.async_read_some(asio::buffer(chunk), [this](std::error_code ec, std::size_t n) {
          reading = false;
          if (ec) {
            eof = true;
          } else {
            buf.append(chunk.data(), n);
          }
        });
      }
      if (!support::RunOne(io, until)) return std::nullopt;
    }
  }

  // The next message; a failure (and T "none") when there is none.
  proto::Msg next() {
    auto l = line();
    if (!l) {
      ADD_FAILURE() << "no line within " << WaitMs << " ms";
      return {.T = "none"};
    }
    auto m = proto::Decode(*l);
    if (!m) {
      ADD_FAILURE() << "undecodable line: " << *l;
      return {.T = "none"};
    }
    last = *l;
    return *m;
  }

  // The next message of kind t, passing over others (ticks, mostly).
  proto::Msg until(std::string_view t) {
    for (;;) {
      proto::Msg m = next();
      if (m.T == t || m.T == "none") return m;
    }
  }

  // Whether the server ends the connection within the wait (pending lines are read past).
  bool closedByPeer() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (std::chrono::steady_clock::now() < until) {
      if (!line(100) && eof) return true;
    }
    return false;
  }

  std::string last;  // the raw text of the last message from next()

 private:
  void open(int rcvbuf) {
    std::error_code ec;
    sock.open(asio::ip::tcp::v4(), ec);
    if (rcvbuf > 0) sock.set_option(asio::socket_base::receive_buffer_size(rcvbuf), ec);
    sock.set_option(asio::ip::tcp::no_delay(true), ec);
  }

  asio::io_context io;
  asio::ip::tcp::socket sock{io};
  std::array<char, 65536> chunk;  // a read still pending after a wait keeps filling it
  bool reading = false;
  std::string buf;
  bool eof = false;
};

// A connection to port that has greeted as name and read its "welcome".
inline std::unique_ptr<Wire> Greeted(int port, const std::string& name,
                                     const std::string& token = "", int rcvbuf = 0) {
  auto w = std::make_unique<Wire>(port, rcvbuf);
  w->hello(name, "", token);
  EXPECT_EQ(w->next().T, "welcome");
  return w;
}

}  // namespace tmavina::server
