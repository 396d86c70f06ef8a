// A bare TCP line client over POSIX sockets for driving a real Server on loopback; every wait is
// bounded so a broken server fails a test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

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
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a = support::Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ADD_FAILURE() << "connect to port " << port << " failed";
    }
  }
  ~Wire() { close(); }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void raw(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        ADD_FAILURE() << "send failed";
        return;
      }
      s.remove_prefix(static_cast<std::size_t>(n));
    }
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
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        eof = true;
      } else {
        buf.append(chunk, static_cast<std::size_t>(n));
      }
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
  int fd = -1;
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
