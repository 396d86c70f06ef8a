// The stand-alone server with its line console for the guide, and the host token.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tmavina::server {
class Server;
}

namespace tmavina::cmd {

// Writes whole lines and flushes each at once: the guide may pipe the output elsewhere, and log
// lines come from the server's thread while the console writes from the main one.
class Printer {
 public:
  explicit Printer(std::FILE* out) : out_(out) {}
  void Line(std::string_view line);
  // A server log line: indented, with control characters from the network made harmless.
  void Log(std::string_view line);

 private:
  std::mutex mu_;
  std::FILE* out_;
};

// Reads console commands from in until "konec" (returns true) or the end of input (false).
bool Console(server::Server& s, std::FILE* in, Printer& out);

// Parses the server options, runs the room and its console. Returns the exit status.
int RunServer(const std::vector<std::string>& args);

// 16 lower-case hex digits from 8 bytes of the system's cryptographic source; nothing when that
// source cannot be read.
std::optional<std::string> NewToken();

std::string DefaultRoomName();

}  // namespace tmavina::cmd
