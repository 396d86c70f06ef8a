// The Asio half of the network helpers: an io_context with the one thread that runs it (the
// room, the client's connection and the room finder each own one), and endpoints as text.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <string>
#include <thread>

namespace tmavina::net {

class IoThread {
 public:
  IoThread() = default;
  ~IoThread() { Stop(); }
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  asio::io_context& Io() { return io; }
  // Runs the context on a thread of its own, with or without work, until Stop.
  void Start();
  // Stops the context and joins its thread: no handler runs after it. Not from that thread.
  void Stop();
  bool Started() const { return thread.joinable(); }

 private:
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
};

// "host:port": IPv6 in brackets, an IPv4-mapped IPv6 address as plain IPv4.
std::string AddrText(const asio::ip::address& a, std::int64_t port);

}  // namespace tmavina::net
