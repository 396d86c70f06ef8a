// A program run by a test or a benchmark: its standard input, output and error through pipes,
// every wait bounded. No GoogleTest here, so that benchmarks use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tmavina::support {

class Process {
 public:
  // Starts argv[0] with argv. quiet: its output goes to /dev/null, for a program that talks on
  // while nobody listens.
  explicit Process(std::vector<std::string> argv, bool quiet = false) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    if (quiet) {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    }
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    fds = {in[1], out[0], err[0]};
  }
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid > 0; }
  pid_t Pid() const { return pid; }

  // Writes to its input; false when it does not take it all.
  bool Send(std::string_view text) {
    return ::write(fds[0], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void CloseInput() { closeFd(0); }
  // Nobody reads its output any more, as when the reader of a pipe goes away.
  void CloseOutput() { closeFd(1); }
  void Signal(int sig) { kill(pid, sig); }

  // Reads its output and error until done() holds, both have ended or the deadline passes;
  // whether done() holds.
  bool ReadUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read(left)) return done();
    }
    return true;
  }
  // Reads until its output holds text.
  bool ReadUntil(std::string_view text,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    return ReadUntil([&] { return Out.find(text) != std::string::npos; }, deadline);
  }

  // Waits for it to end, reading on meanwhile so that a full pipe does not hold it up, then
  // reads what it left: its exit status, or -1 when a signal ended it or the deadline passed.
  int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(10), rusage* usage = nullptr) {
    if (pid <= 0) return -1;
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      int st = 0;
      rusage ru{};
      if (wait4(pid, &st, WNOHANG, &ru) == pid) {
        pid = -1;
        if (usage) *usage = ru;
        ReadUntil([] { return false; }, std::chrono::seconds(1));
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      if (!read(std::chrono::milliseconds(10)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string Out, Err;  // what it has written so far

 private:
  pid_t pid = -1;
  std::vector<int> fds{-1, -1, -1};  // its input, output and error

  void closeFd(std::size_t i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }

  // One wait of at most `wait` for output or error; false when both have ended.
  bool read(std::chrono::milliseconds wait) {
    pollfd p[2] = {{fds[1], POLLIN, 0}, {fds[2], POLLIN, 0}};
    if (fds[1] < 0 && fds[2] < 0) return false;
    if (::poll(p, 2, static_cast<int>(wait.count())) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        closeFd(i + 1);
      } else {
        (i == 0 ? Out : Err).append(buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
};

}  // namespace tmavina::support
