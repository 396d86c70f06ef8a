// What a hostile peer can make a player's program hold: a server that floods "met" lines, and
// probe replies that name ever new rooms. Reports the memory in use afterwards and what a
// Rooms call costs once the flood has gone stale.
//
//   hostile_bench [-radky N] [-odpovedi N]   (default: 40 lines of 3.5 MB, 400000 replies)
//
// Run by hand, on loopback only.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <asio.hpp>

#include "client/client.h"
#include "client/finder.h"
#include "options/options.h"

namespace {

using namespace std::chrono_literals;
using namespace tmavina;

double inUseMiB() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// One "met" line of about `bytes` bytes, meetings of made-up players.
std::string metLine(std::size_t bytes) {
  std::string s = "{\"t\":\"met\",\"meets\":[";
  for (std::int64_t i = 1; s.size() < bytes; ++i) {
    if (i > 1) s += ',';
    s += "{\"a\":" + std::to_string(i) + ",\"b\":" + std::to_string(i + 1) + ",\"at\":1}";
  }
  return s + "]}\n";
}

void metFlood(int lines) {
  // Not the tests' FakeServer: its queue would hold the whole flood in the heap measured here.
  asio::io_context io;
  asio::ip::tcp::acceptor acc(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const int port = acc.local_endpoint().port();
  std::thread srv([&] {
    asio::ip::tcp::socket s = acc.accept();
    std::string line = metLine(3'500'000);
    asio::write(s, asio::buffer(std::string("{\"t\":\"welcome\",\"id\":1,\"room\":\"X\"}\n")));
    for (int i = 0; i < lines; ++i) asio::write(s, asio::buffer(line));
    asio::write(s, asio::buffer(std::string("{\"t\":\"msg\",\"text\":\"konec\"}\n")));
    std::error_code ec;
    char sink[4096];
    while (!ec) s.read_some(asio::buffer(sink), ec);  // until the client goes
  });
  double before = inUseMiB();
  auto [c, err] = client::Dial("127.0.0.1:" + std::to_string(port), "Oběť", "", "");
  if (err) {
    std::printf("dial: %s\n", err.message().c_str());
    std::exit(1);
  }
  // The last line is a "msg": once it shows, every flood line has been applied.
  auto until = std::chrono::steady_clock::now() + 300s;
  std::size_t meets = 0, flashes = 0;
  for (bool done = false; !done && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    done = !c->Latest()->Texts.empty();
    meets = c->Latest()->Meets.size();
    flashes = c->Latest()->Flashes.size();
  }
  std::printf("met flood: %d lines of 3.5 MB: Meets %zu, Flashes %zu, memory in use %.0f MiB\n",
              lines, meets, flashes, inUseMiB() - before);
  c->Close();
  c.reset();
  srv.join();
}

void replyFlood(int replies) {
  asio::io_context io;
  asio::ip::udp::socket probeSink(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  auto clock = std::make_shared<client::ManualClock>();
  double before = inUseMiB();
  auto f = client::NewFinder({.ProbePort = probeSink.local_endpoint().port(),
                              .Clock = clock,
                              .Targets = [] { return std::vector<std::string>{"127.0.0.1"}; },
                              .Own = [] { return std::vector<std::string>{}; }});
  // The finder's own port: where its probes come from.
  std::array<char, 16> buf;
  asio::ip::udp::endpoint finder;
  probeSink.receive_from(asio::buffer(buf), finder);
  int sent = 0;
  for (int host = 2; sent < replies; ++host) {
    asio::ip::udp::socket s(io, {asio::ip::make_address_v4("127.0.0." + std::to_string(host)), 0});
    for (int port = 1; port <= 65535 && sent < replies; ++port, ++sent) {
      std::string r = "{\"name\":\"Falešná\",\"port\":" + std::to_string(port) +
                      ",\"players\":1,\"phase\":\"game\"}";
      s.send_to(asio::buffer(r), finder);
      if (sent % 200 == 199) std::this_thread::sleep_for(1ms);
    }
  }
  std::this_thread::sleep_for(1s);
  std::size_t listed = f->Rooms().size();
  clock->Advance(5s);
  auto t0 = std::chrono::steady_clock::now();
  std::size_t stale = 0;
  for (int i = 0; i < 20; ++i) stale += f->Rooms().size();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20;
  std::printf(
      "reply flood: %d replies: %zu rooms listed; after they went stale: %zu listed, "
      "%.3f ms per Rooms(), memory in use %.1f MiB\n",
      sent, listed, stale, ms, inUseMiB() - before);
}

}  // namespace

int main(int argc, char* argv[]) {
  int lines = 40, replies = 400000;
  tmavina::options::OptionSet set("hostile_bench [volby]");
  set.Int("radky", &lines, "kolik řádků „met“ po 3,5 MB pošle server", "N");
  set.Int("odpovedi", &replies, "kolik odpovědí na hledání místností přijde", "N");
  auto parsed = set.Parse(std::vector<std::string>(argv + 1, argv + argc));
  tmavina::options::NoArguments(parsed);
  if (auto status = tmavina::options::Finish(set, parsed)) return *status;
  metFlood(lines);
  replyFlood(replies);
}
