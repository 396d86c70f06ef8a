#include "cmd/tmavina/console.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/net.h"
#include "net/reason.h"
#include "options/options.h"
#include "proto/proto.h"
#include "server/server.h"
#include "sys/sys.h"
#include "text/text.h"

namespace tmavina::cmd {

struct Printer::Shared {
  const int fd;
  const std::size_t capacity;
  const bool pictures;
  std::mutex mu;
  std::condition_variable cv;
  // Under mu:
  std::deque<std::string> lines;
  std::uint64_t dropped = 0;
  bool busy = false;    // the thread is writing a batch
  bool broken = false;  // the output failed; nothing more is written
  bool stop = false;
  bool done = false;

  Shared(int fd, std::size_t capacity, bool pictures)
      : fd(fd), capacity(capacity), pictures(pictures) {}

  void run() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return !lines.empty() || stop; });
      if (lines.empty()) break;
      std::string batch;
      for (const std::string& l : lines) batch += l;
      lines.clear();
      busy = true;
      lock.unlock();
      bool ok = sys::WriteAll(fd, batch);
      lock.lock();
      busy = false;
      if (!ok) {
        broken = true;
        lines.clear();
        break;
      }
      // Whatever was dropped came after the lines just written.
      if (lines.empty() && dropped > 0) {
        lines.push_back("  " + DroppedNote(dropped) + "\n");
        dropped = 0;
      }
      cv.notify_all();
    }
    done = true;
    cv.notify_all();
  }
};

Printer::Printer(int fd, std::size_t capacity, bool pictures)
    : s(std::make_shared<Shared>(fd, capacity, pictures)) {
  std::thread([sh = s] { sh->run(); }).detach();
}

Printer::~Printer() {
  {
    std::lock_guard lock(s->mu);
    s->stop = true;
  }
  s->cv.notify_all();
  // The thread holds its own share of the state: if the output never takes the last lines, it
  // may stay blocked until the process ends without touching anything freed.
  std::unique_lock lock(s->mu);
  s->cv.wait_for(lock, std::chrono::seconds(1), [&] { return s->done; });
}

void Printer::Line(std::string_view line) {
  std::string text = s->pictures ? std::string(line) : AnimalsAsLetters(line);
  text += '\n';
  std::lock_guard lock(s->mu);
  if (s->broken || s->stop) return;
  if (s->lines.size() >= s->capacity) {
    ++s->dropped;
    return;
  }
  if (s->dropped > 0) {
    s->lines.push_back("  " + DroppedNote(s->dropped) + "\n");
    s->dropped = 0;
  }
  s->lines.push_back(std::move(text));
  s->cv.notify_all();
}

void Printer::Log(std::string_view line) {
  Line("  " + text::EscapeControls(line));
}

bool Printer::Drain(std::chrono::milliseconds wait) {
  std::unique_lock lock(s->mu);
  return s->cv.wait_for(lock, wait, [&] {
    return s->broken || s->done || (s->lines.empty() && !s->busy && s->dropped == 0);
  });
}

bool Printer::Broken() const {
  std::lock_guard lock(s->mu);
  return s->broken;
}

std::string AnimalsAsLetters(std::string_view line) {
  std::string out(line);
  for (const proto::Animal& a : proto::Animals) {
    for (std::size_t at = 0; (at = out.find(a.Picture, at)) != std::string::npos;) {
      out.replace(at, a.Picture.size(), a.Letters);
      at += a.Letters.size();
    }
  }
  return out;
}

std::string DroppedNote(std::uint64_t n) {
  std::string count = std::to_string(n);
  if (n == 1) return "… vynechán 1 řádek";
  if (n >= 2 && n <= 4) return "… vynechány " + count + " řádky";
  return "… vynecháno " + count + " řádků";
}

namespace {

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
  // A line may be as long as a line of the protocol; a longer one ends the console.
  sys::LineReader lines(in, proto::ServerLineMax);
  std::string line;
  while (lines.Next(line)) {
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
  return "Místnost " + sys::HostName();
}

namespace {

// The room under the overview: its log goes to the screen's bottom row, not to the output.
int runOverview(const std::string& room, const Overview& overview) {
  if (!overview || !sys::OnTerminal()) {
    sys::WriteAll(sys::StandardError, "Přehled potřebuje terminál.\n");
    return 1;
  }
  LastLine last;  // outlives the room, which logs into it to the end
  auto srv = server::Server::New(room, "");
  // The log's animals as the console's printer has them (see Printer).
  const bool pictures = sys::ConsoleDrawsPictures();
  srv->Log = [&last, pictures](const std::string& line) {
    last.Set(text::EscapeControls(pictures ? line : AnimalsAsLetters(line)));
  };
  srv->Record = true;
  if (auto err = srv->Listen()) {
    sys::WriteAll(sys::StandardError,
                  "Server nejde spustit: " + net::Reason(err, proto::GamePort) + "\n");
    return 1;
  }
  Ending end = overview(*srv, last);
  if (!end.Err.empty()) {
    sys::WriteAll(sys::StandardError, end.Err + "\n");
    return 1;
  }
  srv.reset();  // the players' connections close before the process goes
  if (end.Signal) sys::EndBySignal(end.Signal);
  return 0;
}

}  // namespace

int RunServer(const std::vector<std::string>& args, const Overview& overview) {
  std::string room = DefaultRoomName();
  bool full = false, version = false;
  options::OptionSet set("tmavina server [volby]");
  set.Text("nazev", &room, "jméno místnosti, které uvidí hráči");
  set.Bool("prehled", &full, "celá místnost na obrazovce, pro projektor");
  options::VersionOption(set, &version);
  set.Footer("Konzole: Enter = kolo · nova = nové kolo · stav = kdo je tu · konec = vypnout");
  if (auto status = options::Finish(set, set.Parse(args))) return *status;
  if (version) {
    sys::WriteAll(sys::StandardOutput, options::VersionLine());
    return 0;
  }
  if (full) return runOverview(room, overview);

  // A guide's output that goes away (a closed pipe, "| head") ends the printing, not the room.
  sys::IgnoreBrokenPipe();
  sys::Utf8Console utf8;
  Printer out(sys::StandardOutput, Printer::Capacity, sys::ConsoleDrawsPictures());
  auto srv = server::Server::New(room, "");
  srv->Log = [&out](const std::string& line) { out.Log(line); };
  if (auto err = srv->Listen()) {
    sys::WriteAll(sys::StandardError,
                  "Server nejde spustit: " + net::Reason(err, proto::GamePort) + "\n");
    return 1;
  }
  out.Line("TMAVINA – server běží: " + room);
  for (const auto& ip : net::PlayerIPs()) out.Line("  Adresa pro hráče: " + ip);
  out.Line(
      "  Enter = spustit kolo (v lobby / po konci) · nova = nové kolo hned · stav = kdo je tu · "
      "konec = vypnout");

  if (Console(*srv, stdin, out)) return 0;
  // Input has ended (a pipe closed, or started from an empty file): keep the room running, as
  // long as it can still say what happens. With the output gone as well (a console Wine could
  // not give the program), nobody could see or steer it.
  out.Drain(std::chrono::seconds(1));
  if (out.Broken()) {
    sys::WriteAll(sys::StandardError,
                  "Místnost nemá konzoli: nejde do ní psát ani z ní číst příkazy, končím.\n");
    return 1;
  }
  sys::WaitForever();
}

}  // namespace tmavina::cmd
