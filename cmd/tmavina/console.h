// The stand-alone server with its line console for the guide (or the guide's overview in its
// place) and the console's output.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/shared/shared.h"

namespace tmavina::server {
class Server;
}

namespace tmavina::cmd {

// The console's output: whole lines through a bounded queue to a thread of its own, so that
// nobody who prints waits for the output. The room logs with its lock held, and a paused
// terminal or a pipe nobody reads must not stop it. When the queue is full, lines are dropped
// and counted, and a note says how many once the output moves again. A broken output (the
// reader gone) ends the printing and nothing else. Without pictures, the animals' pictures in
// the lines (the log's arrivals, "stav") are printed as their letters, for a console that cannot
// draw them.
class Printer {
 public:
  static constexpr std::size_t Capacity = 1024;

  explicit Printer(int fd, std::size_t capacity = Capacity, bool pictures = true);
  // Writes what waits for at most a second; an output that does not take it is left behind.
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void Line(std::string_view line);
  // A server log line: indented, with control characters from the network made harmless.
  void Log(std::string_view line);
  // Waits until every line queued so far has been written or dropped, at most for the time
  // given; whether it got there.
  bool Drain(std::chrono::milliseconds wait);
  // Whether the output has failed, so that nothing more is printed.
  bool Broken() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> s;
};

// The line with every animal's picture replaced by its two letters.
std::string AnimalsAsLetters(std::string_view line);

// "… vynecháno N řádků", with the Czech form that goes with N.
std::string DroppedNote(std::uint64_t n);

// Reads console commands from in until "konec" (returns true) or the end of input (false).
bool Console(server::Server& s, std::FILE* in, Printer& out);

// The full-screen overview in place of the console: it runs on the room that listens, with the
// room's log going to log, until the guide ends it or a signal comes.
using Overview = std::function<Ending(server::Server& room, LastLine& log)>;

// Parses the server options, runs the room and its console, or with -prehled its overview.
// Returns the exit status; after an overview ended by a signal, the room is closed and the
// process ends by that signal instead.
int RunServer(const std::vector<std::string>& args, const Overview& overview = {});

std::string DefaultRoomName();

}  // namespace tmavina::cmd
