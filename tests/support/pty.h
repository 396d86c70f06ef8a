// A pseudo-terminal of a given size for the screen's tests and benchmarks: the screen uses one
// side as its terminal, the test reads what reaches the terminal from the other and types there.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdio>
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
