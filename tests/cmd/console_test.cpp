#include "cmd/tmavina/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <asio.hpp>

#include "proto/proto.h"
#include "server/server.h"
#include "tests/support/eventually.h"
#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/room.h"
#include "tests/support/wire.h"
#include "text/text.h"

namespace tmavina::cmd {
namespace {

// Console output captured in a temporary file, read once the printer has written it.
struct Captured {
  std::FILE* f = std::tmpfile();
  Printer p{fileno(f)};
  ~Captured() { std::fclose(f); }
  std::string text() {
    EXPECT_TRUE(p.Drain(std::chrono::seconds(10)));
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      ssize_t n = pread(fileno(f), buf, sizeof buf, at);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
  }
};

std::FILE* input(const std::string& s) {
  static std::string keep;  // fmemopen reads from this buffer for the file's lifetime
  keep = s;
  return fmemopen(keep.data(), keep.size(), "r");
}

std::unique_ptr<server::Server> quietServer() {
  return support::ListeningRoom({.Name = "Test"});
}

TEST(Console, CommandsAndPhases) {
  auto s = quietServer();
  Captured out;
  Printer& p = out.p;
  std::FILE* in = input("stav\n\nstav\n\n  nova  \nSTAV\nkonec!\n  konec  \nstav\n");
  EXPECT_TRUE(Console(*s, in, p));
  std::fclose(in);
  EXPECT_EQ(out.text(),
            "  Fáze: lobby · hráči (0): \n"  // nobody: the line ends after the colon
            "  Fáze: game · hráči (0): \n"   // Enter in the lobby started a round
            "  Hra běží. Pro nové kolo napiš nova.\n");
  EXPECT_EQ(s->Status().first, "game");
}

TEST(Console, EndOfInputReturnsWithoutStopping) {
  auto s = quietServer();
  Captured out;
  Printer& p = out.p;
  std::FILE* in = input("stav");  // last line without its line feed still counts
  EXPECT_FALSE(Console(*s, in, p));
  std::fclose(in);
  EXPECT_EQ(out.text(), "  Fáze: lobby · hráči (0): \n");

  std::FILE* longLine = input(std::string(70000, 'x') + "\nstav\n");
  EXPECT_FALSE(Console(*s, longLine, p));  // an over-long line ends reading
  std::fclose(longLine);
  EXPECT_EQ(out.text(), "  Fáze: lobby · hráči (0): \n");
}

TEST(Console, LogLinesAreIndentedAndCannotDriveTheTerminal) {
  Captured out;
  Printer& p = out.p;
  p.Log("Přišel: 🐜 Ema\x1b[2J\r\nx (127.0.0.1:5000)");
  EXPECT_EQ(out.text(), "  Přišel: 🐜 Ema\\x1b[2J\\x0d\\x0ax (127.0.0.1:5000)\n");
}

// For a console that cannot draw them: every animal's picture, wherever it stands, as letters.
TEST(Console, WithoutPicturesTheAnimalsArePrintedAsLetters) {
  std::FILE* f = std::tmpfile();
  {
    Printer p(fileno(f), Printer::Capacity, false);
    p.Log("Přišel: 🦔 Ája (127.0.0.1:5000)");
    p.Line("  Fáze: lobby · hráči (2): 🐜 Bára, 🪱 Cyril 🐭🐭");
    EXPECT_TRUE(p.Drain(std::chrono::seconds(10)));
  }
  std::string text(4096, '\0');
  text.resize(static_cast<std::size_t>(pread(fileno(f), text.data(), text.size(), 0)));
  std::fclose(f);
  EXPECT_EQ(text,
            "  Přišel: Jž Ája (127.0.0.1:5000)\n"
            "  Fáze: lobby · hráči (2): Mr Bára, Žž Cyril MyMy\n");
}

// A pipe that nobody reads, full from the start: a paused terminal or a stuck pipeline.
struct StuckOutput {
  int r = -1, w = -1;
  StuckOutput() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    r = fds[0];
    w = fds[1];
    fcntl(w, F_SETFL, O_NONBLOCK);
    std::string fill(4096, '.');
    while (write(w, fill.data(), fill.size()) > 0) {
    }
    fcntl(w, F_SETFL, 0);
  }
  ~StuckOutput() {
    for (int fd : {r, w}) {
      if (fd >= 0) close(fd);
    }
  }
  // Lets the output move: reads until the text holds `until` (the filler left out).
  std::string readUntil(const std::string& until) {
    std::string acc;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (acc.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{r, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(r, buf, sizeof buf);
      if (n <= 0) break;
      acc.append(buf, static_cast<size_t>(n));
    }
    return acc.substr(std::min(acc.find_first_not_of('.'), acc.size()));
  }
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Console, OutputThatNeverDrainsDoesNotStopTheRoom) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does; the reader goes away below
  StuckOutput out;
  Printer p(out.w, 16);
  auto s = server::Server::New("Test", "", 0, 0);
  s->Log = [&p](const std::string& line) { p.Log(line); };
  ASSERT_FALSE(s->Listen());

  server::Wire ema(s->Port());
  ema.hello("Ema");
  ASSERT_EQ(ema.until("welcome").T, "welcome");
  for (int i = 0; i < 100; ++i) s->Start();  // a log line each, far more than the queue holds
  server::Wire ota(s->Port());
  ota.hello("Ota");
  EXPECT_EQ(ota.until("start").T, "start");
  EXPECT_EQ(ema.until("tick").T, "tick");
  EXPECT_EQ(s->Status().second.size(), 2u);

  // Once the output moves, the queued lines come out and then the count of the dropped ones.
  std::string text = out.readUntil(" řádků\n");
  auto note = text.find("  … vynecháno ");
  ASSERT_NE(note, std::string::npos) << text;
  std::size_t dropped = std::stoul(text.substr(note + std::string("  … vynecháno ").size()));
  std::size_t printed = count(text, "  Přišel: ") + count(text, "  Hra začala: ");
  EXPECT_EQ(printed + dropped, 102u) << text;  // Ema, 100 rounds, Ota
  // The queue holds 16 lines; the batch the printer took before the output stuck holds at most
  // as many again (how many it took depends on when its thread woke).
  EXPECT_LE(printed, 32u) << text;
  EXPECT_EQ(text.find("\n", note), text.size() - 1) << "the note comes last";
  s->Start();
  EXPECT_NE(out.readUntil("Hra začala").find("  Hra začala: 2 hráčů"), std::string::npos);

  // An output that breaks ends the printing only.
  close(out.r);
  out.r = -1;
  for (int i = 0; i < 20; ++i) s->Start();
  EXPECT_EQ(ota.until("start").T, "start");
  EXPECT_EQ(ota.until("tick").T, "tick");
  EXPECT_TRUE(p.Drain(std::chrono::seconds(10)));
}

TEST(Console, NewToken) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto t = NewToken();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 16u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos) << *t;
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// ---- the real program ----

using support::Process;

// The program with these arguments, its standard input, output and error through pipes.
Process tmavina(std::vector<std::string> args) {
  args.insert(args.begin(), TMAVINA_BIN);
  return Process(std::move(args));
}

// A connection to the program's room once it takes one; closed when it never does.
asio::ip::tcp::socket connectToRoom(asio::io_context& io) {
  asio::ip::tcp::socket s(io);
  support::Eventually(
      [&] {
        s = support::ConnectLoopback(io, proto::GamePort);
        return s.is_open();
      },
      std::chrono::seconds(5), std::chrono::milliseconds(100));
  return s;
}

// Whether the process's main thread waits in pause(), where a room whose input has ended stays.
bool pausing(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  syscall >> number;
#ifdef SYS_pause
  if (number == SYS_pause) return true;
#endif
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  wchan >> where;
  return where.find("pause") != std::string::npos;
}

TEST(Program, BadOptionsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  } cases[] = {
      {{"server", "-port", "1"}, 2, "-nazev"},
      {{"server", "-nazev"}, 2, "-nazev"},
      {{"server", "-h"}, 0, "jméno místnosti, které uvidí hráči"},
      {{"server", "-h"}, 0, "\nKonzole: Enter = kolo · nova = nové kolo · stav = kdo je tu"},
      {{"server", "--help"}, 0, "-nazev"},
      {{"--barvy"}, 2, "bez-obrazku"},
      {{"-help"}, 0, "zvířátka jako písmena místo obrázků"},
      {{"-h"},
       0,
       "\nMístnost pro třídu: tmavina server -nazev \"Třída 4.B\" (tmavina server -h)\n"},
  };
  for (const auto& c : cases) {
    auto p = tmavina(c.args);
    p.CloseInput();
    EXPECT_EQ(p.Wait(), c.status) << c.args[0] << " " << c.args[1];
    EXPECT_NE(p.Err.find(c.errHas), std::string::npos) << p.Err;
    EXPECT_EQ(p.Out, "") << "help and mistakes go to the error output";
    // Within 80 columns, a tab taking the first 8.
    std::istringstream lines(p.Err);
    for (std::string l; std::getline(lines, l);) {
      if (l.starts_with("    \t")) l.replace(0, 5, std::string(8, ' '));
      EXPECT_LE(text::Count(l), 80u) << l;
    }
  }
}

TEST(Program, TheVersionInBothModes) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-verze"}, {"server", "--verze"}}) {
    auto p = tmavina(args);
    p.CloseInput();
    EXPECT_EQ(p.Wait(), 0) << args.back();
    EXPECT_EQ(p.Out, "tmavina 1.0.0\n") << args.back();
    EXPECT_EQ(p.Err, "") << args.back();
  }
}

TEST(Program, ServesAndAnswersTheConsoleThroughPipes) {
  auto p = tmavina({"server", "--nazev", "Test"});
  p.ReadUntil("konec = vypnout\n");
  ASSERT_EQ(p.Out.rfind("TMAVINA – server běží: Test\n", 0), 0u) << p.Out;
  EXPECT_NE(p.Out.find("  Enter = spustit kolo (v lobby / po konci) · nova = nové kolo hned · "
                       "stav = kdo je tu · konec = vypnout\n"),
            std::string::npos);

  asio::io_context io;
  asio::ip::tcp::socket room = connectToRoom(io);
  ASSERT_TRUE(room.is_open());
  std::string hello = "{\"t\":\"hello\",\"name\":\"Ema\\u001b[31m\",\"animal\":\"liska\"}\n";
  std::error_code ec;
  asio::write(room, asio::buffer(hello), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(p.ReadUntil("Přišel: 🦊 Ema\\x1b[31m (127.0.0.1:")) << p.Out;

  ASSERT_TRUE(p.Send("stav\n"));
  p.ReadUntil("hráči (1)");
  EXPECT_NE(p.Out.find("  Fáze: lobby · hráči (1): 🦊 Ema\\x1b[31m\n"), std::string::npos)
      << p.Out;
  EXPECT_EQ(p.Out.find('\x1b'), std::string::npos);

  room.close();
  p.ReadUntil("Odpojil se: Ema");
  ASSERT_TRUE(p.Send("konec\n"));
  EXPECT_EQ(p.Wait(), 0);
}

TEST(Program, ClosedInputKeepsTheRoomRunning) {
  auto p = tmavina({"server"});
  p.ReadUntil("konec = vypnout\n");
  p.CloseInput();
  // Past the end of its input, the program waits for good.
  EXPECT_TRUE(support::Eventually([&] { return pausing(p.Pid()); }));
  asio::io_context io;
  EXPECT_TRUE(connectToRoom(io).is_open());
  EXPECT_EQ(waitpid(p.Pid(), nullptr, WNOHANG), 0);  // still running
}

// Neither input nor output: a room nobody could see or steer says so and ends.
TEST(Program, NoConsoleAtAllEndsTheRoom) {
  support::Process p({"/bin/sh", "-c", std::string(TMAVINA_BIN) + " server <&- >&-"});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_EQ(p.Err, "Místnost nemá konzoli: nejde do ní psát ani z ní číst příkazy, končím.\n");
}

// "tmavina server | head -c 10": once the reader is gone, the room goes on without output.
TEST(Program, BrokenOutputOnlyStopsThePrinting) {
  auto p = tmavina({"server"});
  p.ReadUntil("konec = vypnout\n");
  p.CloseOutput();
  asio::io_context io;
  ASSERT_TRUE(connectToRoom(io).is_open());
  server::Wire ema(proto::GamePort);
  ema.hello("Ema");  // logged, to nowhere
  EXPECT_EQ(ema.until("welcome").T, "welcome");
  ASSERT_TRUE(p.Send("stav\n\n"));
  EXPECT_EQ(ema.until("start").T, "start");
  EXPECT_EQ(ema.until("tick").T, "tick");
  ASSERT_TRUE(p.Send("konec\n"));
  EXPECT_EQ(p.Wait(), 0);
}

TEST(Program, GamePortTakenIsReported) {
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::tcp::v4(), proto::GamePort});
  auto p = tmavina({"server"});
  p.CloseInput();
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_EQ(p.Err,
            "Server nejde spustit: port 4747 už používá jiný program – neběží tu už jiná "
            "místnost?\n");
}

}  // namespace
}  // namespace tmavina::cmd
