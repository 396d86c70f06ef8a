// A fake room on the discovery port: answers every exact probe with the datagrams it is told to
// send, so that a room finder can be tested without real rooms.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "net/io.h"

namespace tmavina::support {

// Answers every exact probe that reaches ip:port with the datagrams it is told to send.
class Responder {
 public:
  Responder(const std::string& ip, int port, std::vector<std::string> replies)
      : sock(io, {asio::ip::make_address_v4(ip), static_cast<unsigned short>(port)}),
        replies(std::move(replies)) {
    net::KeepReceivingAfterUnreachable(sock);  // a finder that has closed must not deafen it
    receive();
    runner.Start();
  }
  ~Responder() { runner.Stop(); }

  int Port() const { return sock.local_endpoint().port(); }
  void Reply(std::vector<std::string> r) {
    std::lock_guard lock(mu);
    replies = std::move(r);
  }
  int Probes() {
    std::lock_guard lock(mu);
    return probes;
  }
  // Probes that were not exactly the 8 bytes "TMAVINA?".
  int Wrong() {
    std::lock_guard lock(mu);
    return wrong;
  }
  std::set<unsigned short> From() {
    std::lock_guard lock(mu);
    return from;
  }

 private:
  void receive() {
    sock.async_receive_from(asio::buffer(buf), sender, [this](std::error_code ec, std::size_t n) {
      if (ec) {
        if (net::Transient(ec)) receive();
        return;
      }
      std::vector<std::string> out;
      {
        std::lock_guard lock(mu);
        if (std::string_view(buf.data(), n) != "TMAVINA?") {
          ++wrong;
        } else {
          ++probes;
          from.insert(sender.port());
          out = replies;
        }
      }
      for (const std::string& r : out) sock.send_to(asio::buffer(r), sender, 0, ec);
      receive();
    });
  }

  net::IoThread runner;
  asio::io_context& io = runner.Io();
  asio::ip::udp::socket sock;
  asio::ip::udp::endpoint sender;
  std::array<char, net::DatagramMax> buf{};  // whole, however long a probe is
  std::mutex mu;
  std::vector<std::string> replies;
  int probes = 0;
  int wrong = 0;
  std::set<unsigned short> from;
};

// Responders on several loopback addresses that share one port, as one probe port must serve
// them all. Another socket may hold the port on some address; then another port is tried.
inline std::vector<std::unique_ptr<Responder>> onOnePort(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& script) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::vector<std::unique_ptr<Responder>> out;
    try {
      for (const auto& [ip, replies] : script) {
        out.push_back(std::make_unique<Responder>(ip, out.empty() ? 0 : out[0]->Port(), replies));
      }
      return out;
    } catch (const std::system_error&) {
    }
  }
  ADD_FAILURE() << "no port free on all addresses";
  return {};
}

}  // namespace tmavina::support
