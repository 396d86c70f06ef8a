// Plain TCP on loopback for tests and benchmarks: the address, a port nobody listens on, a
// connection, a greeting that leaves at once, a bounded wait. No GoogleTest here, so that
// benchmarks use it too.
#pragma once

#include <chrono>
#include <string>
#include <system_error>

#include <asio.hpp>

#include "proto/proto.h"

namespace tmavina::support {

// 127.0.0.1:port.
inline asio::ip::tcp::endpoint Loopback(int port) {
  return {asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)};
}

// A TCP port on 127.0.0.1 that nothing listens on: one the system has just handed out and taken
// back, so that a connection to it is refused.
inline int ClosedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, Loopback(0));
  return a.local_endpoint().port();
}

// A TCP connection to 127.0.0.1:port; closed when it could not be made.
inline asio::ip::tcp::socket ConnectLoopback(asio::io_context& io, int port) {
  asio::ip::tcp::socket s(io);
  std::error_code ec;
  s.connect(Loopback(port), ec);
  if (ec) s.close(ec);
  return s;
}

// Connects, greets with a new name and closes, ignoring whatever fails: one peer of a storm.
inline void GreetAndGo(asio::io_context& io, int port, const std::string& name) {
  asio::ip::tcp::socket s = ConnectLoopback(io, port);
  if (!s.is_open()) return;
  std::string hello = proto::Encode({.T = proto::kind::Hello, .Name = name}) + "\n";
  std::error_code ec;
  asio::write(s, asio::buffer(hello), ec);
}

// Runs one handler of io, waiting for one until the deadline; whether one ran. An operation
// still pending at the deadline stays pending, with its buffer, for the next wait.
inline bool RunOne(asio::io_context& io, std::chrono::steady_clock::time_point until) {
  io.restart();
  return io.poll_one() > 0 || io.run_one_until(until) > 0;
}

}  // namespace tmavina::support
