// The tmavina-bot executable: exit statuses, its messages, and a clean stop on a signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The bot process with its standard output and error read through pipes.
class Proc {
 public:
  explicit Proc(std::vector<std::string> args) {
    args.insert(args.begin(), TMAVINA_BOT);
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    fds[0] = out[0];
    fds[1] = err[0];
  }
  ~Proc() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    close(fds[1]);
  }

  // Reads until pred holds on the output, the pipes close or the deadline passes.
  void readUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 10s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred() && (open[0] || open[1])) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return;
      pollfd p[2] = {{open[0] ? fds[0] : -1, POLLIN, 0}, {open[1] ? fds[1] : -1, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = read(fds[i], buf, sizeof buf);
        if (n <= 0) {
          open[i] = false;
        } else {
          (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
        }
      }
    }
  }
  // Waits for the exit (10 s at most) and returns its status, or -1.
  int wait() {
    readUntil([] { return false; });
    for (int i = 0; i < 1000; ++i) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void signal(int sig) { kill(pid, sig); }

  std::string out, err;

 private:
  pid_t pid = -1;
  int fds[2] = {-1, -1};
  bool open[2] = {true, true};
};

TEST(BotExe, OptionMistakeGivesUsageAndStatusTwo) {
  Proc p({"-rychle"});
  EXPECT_EQ(p.wait(), 2);
  EXPECT_NE(p.err.find("neznámá volba: -rychle"), std::string::npos) << p.err;
  EXPECT_NE(p.err.find("Použití:"), std::string::npos);
  EXPECT_EQ(p.out, "");
}

TEST(BotExe, HelpGoesToTheOutputWithStatusZero) {
  Proc p({"-help"});
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.out.rfind("Použití: tmavina-bot", 0), 0u) << p.out;
}

TEST(BotExe, NoServerGivesStatusOneAndAClearMessage) {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::string addr = "127.0.0.1:" + std::to_string(a.local_endpoint().port());
  a.close();
  Proc p({"-adresa", addr});
  EXPECT_EQ(p.wait(), 1);
  EXPECT_NE(p.err.find("Nelze se připojit k serveru " + addr), std::string::npos) << p.err;
}

TEST(BotExe, ReportsEverySecondAndStopsCleanlyOnASignal) {
  // A server that accepts and stays silent is enough to stay connected.
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::string addr = "127.0.0.1:" + std::to_string(a.local_endpoint().port());
  for (int sig : {SIGINT, SIGTERM}) {
    Proc p({"-adresa=" + addr, "--pocet", "3"});
    p.readUntil([&] { return p.out.find('\n') != std::string::npos; });
    EXPECT_EQ(p.out.rfind("ticky 0 ·", 0), 0u) << p.out << p.err;
    EXPECT_NE(p.out.find("ztracená spojení 0\n"), std::string::npos) << p.out;
    p.signal(SIGUSR1);
    p.readUntil([&] { return p.out.find("úsek: ") != std::string::npos; });
    EXPECT_NE(p.out.find("úsek: ticky 0 · mezera mezi ticky – ·"), std::string::npos) << p.out;
    p.signal(sig);
    EXPECT_EQ(p.wait(), 0) << sig;
    EXPECT_NE(p.out.find("\ncelkem: ticky 0 ·"), std::string::npos) << p.out;
    EXPECT_EQ(p.err, "");
  }
}

}  // namespace
