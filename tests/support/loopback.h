// Plain TCP on loopback for tests and benchmarks: addresses, a connection, a greeting that
// leaves at once. No GoogleTest here, so that benchmarks use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "proto/proto.h"

namespace tmavina::support {

// host:port, by default 127.0.0.1.
inline sockaddr_in Loopback(int port, std::uint32_t host = INADDR_LOOPBACK) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(host);
  return a;
}

// A TCP connection to 127.0.0.1:port, or -1.
inline int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connects, greets with a new name and closes, ignoring whatever fails: one peer of a storm.
inline void GreetAndGo(int port, const std::string& name) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return;
  std::string hello = proto::Encode({.T = proto::kind::Hello, .Name = name}) + "\n";
  ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  ::close(fd);
}

}  // namespace tmavina::support
