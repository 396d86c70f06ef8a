#include "net/io.h"

namespace tmavina::net {

void IoThread::Start(Quiet quiet) {
  if (!quiet) {
    thread = std::thread([this] { io.run(); });
    return;
  }
  thread = std::thread([this, quiet = std::move(quiet)] {
    while (!io.stopped()) {
      if (auto until = quiet()) {
        {
          std::unique_lock lock(mu);
          if (stopped.wait_until(lock, *until, [this] { return stopping; })) return;
        }
        io.poll();
      } else {
        io.run_one();
      }
    }
  });
}

void IoThread::Stop() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  stopped.notify_all();
  io.stop();
  if (thread.joinable()) thread.join();
}

std::string AddrText(const asio::ip::address& addr, std::int64_t port) {
  asio::ip::address a = addr;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  std::string host = a.to_string();
  if (a.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

}  // namespace tmavina::net
