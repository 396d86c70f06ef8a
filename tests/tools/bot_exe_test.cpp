// The tmavina-bot executable: exit statuses, its messages, and a clean stop on a signal.
#include <signal.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;

using tmavina::support::Process;

// The bot with these arguments, its standard output and error read through pipes.
Process bot(std::vector<std::string> args) {
  args.insert(args.begin(), TMAVINA_BOT);
  return Process(std::move(args));
}

TEST(BotExe, OptionMistakeGivesUsageAndStatusTwo) {
  auto p = bot({"-rychle"});
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_NE(p.Err.find("neznámá volba: -rychle"), std::string::npos) << p.Err;
  EXPECT_NE(p.Err.find("Použití:"), std::string::npos);
  EXPECT_EQ(p.Out, "");
}

TEST(BotExe, HelpGoesToTheOutputWithStatusZero) {
  auto p = bot({"-help"});
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Out.rfind("Použití: tmavina-bot", 0), 0u) << p.Out;
}

TEST(BotExe, NoServerGivesStatusOneAndAClearMessage) {
  std::string addr = "127.0.0.1:" + std::to_string(tmavina::support::ClosedPort());
  auto p = bot({"-adresa", addr});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_NE(p.Err.find("Nelze se připojit k serveru " + addr), std::string::npos) << p.Err;
}

TEST(BotExe, ReportsEverySecondAndStopsCleanlyOnASignal) {
  // A listener that never accepts: the system completes the bot's connections all the same,
  // and a server that stays silent is enough to stay connected.
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::string addr = "127.0.0.1:" + std::to_string(a.local_endpoint().port());
  for (int sig : {SIGINT, SIGTERM}) {
    auto p = bot({"-adresa=" + addr, "--pocet", "3"});
    p.ReadUntil([&] { return p.Out.find('\n') != std::string::npos; });
    EXPECT_EQ(p.Out.rfind("ticky 0 ·", 0), 0u) << p.Out << p.Err;
    EXPECT_NE(p.Out.find("ztracená spojení 0\n"), std::string::npos) << p.Out;
    p.Signal(SIGUSR1);
    p.ReadUntil([&] { return p.Out.find("úsek: ") != std::string::npos; });
    EXPECT_NE(p.Out.find("úsek: ticky 0 · mezera mezi ticky – ·"), std::string::npos) << p.Out;
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 0) << sig;
    EXPECT_NE(p.Out.find("\ncelkem: ticky 0 ·"), std::string::npos) << p.Out;
    EXPECT_EQ(p.Err, "");
  }
}

}  // namespace
