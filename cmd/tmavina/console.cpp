#include "cmd/tmavina/console.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "net/net.h"
#include "options/options.h"
#include "proto/proto.h"
#include "server/server.h"
#include "text/text.h"

namespace tmavina::cmd {

void Printer::Line(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf += '\n';
  std::lock_guard lock(mu_);
  std::fwrite(buf.data(), 1, buf.size(), out_);
  std::fflush(out_);
}

void Printer::Log(std::string_view line) {
  Line("  " + text::EscapeControls(line));
}

namespace {

// One console line of at most 65536 bytes with its line feed; false at the end of input, on a
// read error, or for a longer line, after which the console reads no more.
bool readLine(std::FILE* in, std::string& line) {
  constexpr std::size_t max = proto::ServerLineMax;
  line.clear();
  for (;;) {
    int c = std::fgetc(in);
    if (c == EOF) return !line.empty() && !std::ferror(in);
    if (c == '\n') break;
    if (line.size() + 1 >= max) return false;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string join(const std::vector<std::string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += ", ";
    out += labels[i];
  }
  return out;
}

}  // namespace

bool Console(server::Server& s, std::FILE* in, Printer& out) {
  std::string line;
  while (readLine(in, line)) {
    auto [phase, labels] = s.Status();
    std::string cmd = text::Trim(line);
    if (cmd.empty()) {
      if (phase == proto::phase::Game) {
        out.Line("  Hra běží. Pro nové kolo napiš nova.");
      } else {
        s.Start();
      }
    } else if (cmd == "nova") {
      s.Start();
    } else if (cmd == "stav") {
      out.Line("  Fáze: " + phase + " · hráči (" + std::to_string(labels.size()) +
               "): " + text::EscapeControls(join(labels)));
    } else if (cmd == "konec") {
      return true;
    }
  }
  return false;
}

std::string DefaultRoomName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string("Místnost ") + host;
}

int RunServer(const std::vector<std::string>& args) {
  std::string room = DefaultRoomName();
  options::OptionSet set("tmavina server [volby]");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  if (auto status = options::Finish(set, set.Parse(args))) return *status;

  Printer out(stdout);
  auto srv = server::Server::New(room, "");
  srv->Log = [&out](const std::string& line) { out.Log(line); };
  if (auto err = srv->Listen()) {
    std::fprintf(stderr, "Server nejde spustit: %s\n", err.message().c_str());
    return 1;
  }
  out.Line("TMAVINA – server běží: " + room);
  for (const auto& ip : net::PlayerIPs()) out.Line("  Adresa pro hráče: " + ip);
  out.Line(
      "  Enter = spustit kolo (v lobby / po konci) · nova = nové kolo hned · stav = kdo je tu · "
      "konec = vypnout");

  if (Console(*srv, stdin, out)) return 0;
  // Input has ended (a pipe closed, or started from an empty file): keep the room running.
  for (;;) pause();
}

std::optional<std::string> NewToken() {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

}  // namespace tmavina::cmd
