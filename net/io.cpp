#include "net/io.h"

namespace tmavina::net {

void IoThread::Start(Quiet quiet) {
  thread = std::thread([this, quiet = std::move(quiet)] {
    id = std::this_thread::get_id();
    run(quiet);
    // A thread made later may get the same id.
    id = std::thread::id{};
  });
}

void IoThread::run(const Quiet& quiet) {
  if (!quiet.until) {
    io.run();
    return;
  }
  while (!io.stopped()) {
    if (auto until = quiet.until()) {
      if (!nap.Until(*until)) return;
      io.poll();
      if (io.stopped()) return;
      if (quiet.woke) quiet.woke();
    } else {
      io.run_one();
    }
  }
}

void IoThread::Stop() {
  nap.Cut();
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
