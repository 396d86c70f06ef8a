// A pseudo-terminal of a given size for the screen's tests and benchmarks: the screen uses one
// side as its terminal, the test reads what reaches the terminal from the other and types there.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace tmavina::support {

class Pty {
 public:
  // Written behind what the screen wrote, it shows the reader where that ends, so nobody has to
  // wait for quiet.
  static constexpr std::string_view Mark = "\x02<konec>\x02";

  Pty(int width, int height) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(width);
    ws.ws_row = static_cast<unsigned short>(height);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    out = fdopen(dup(slave), "w");
    in = fdopen(dup(slave), "r");
  }
  ~Pty() {
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Opened() const { return out && in; }
  term::TerminalOptions Options(const char* term = "xterm-256color") const {
    return {out, in, term};
  }
  int Master() const { return master; }
  int Slave() const { return slave; }

  // Flushes what the screen wrote and puts Mark behind it; false when that fails.
  bool PutMark() {
    std::fflush(out);
    return write(slave, Mark.data(), Mark.size()) == static_cast<ssize_t>(Mark.size());
  }
  // Appends what reached the terminal up to Mark, leaving Mark out; false when Mark has not
  // come within 20 s or the terminal is gone.
  bool ReadToMark(std::string& got) {
    const std::size_t from = got.size();
    while (got.size() < from + Mark.size() ||
           got.compare(got.size() - Mark.size(), Mark.size(), Mark) != 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) return false;
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<std::size_t>(n));
    }
    got.resize(got.size() - Mark.size());
    return true;
  }
  // The other end goes away, as when a terminal window is closed.
  void HangUp() {
    if (master >= 0) close(master);
    master = -1;
  }

 private:
  int master = -1;
  int slave = -1;
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
};

}  // namespace tmavina::support
