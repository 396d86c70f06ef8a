#include "server/outbox.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace tmavina::server {

Outbox::Pushed Outbox::push(Line line, bool lobby) {
  std::lock_guard lk(mu);
  if (closed) return Pushed::Closed;
  if (lobby && lobbyAt != none) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lobbyAt));
    lobbyAt = none;
  }
  if (lines.size() + writing >= capacity) {
    closed = true;
    lines.clear();
    return Pushed::Full;
  }
  if (lobby) lobbyAt = lines.size();
  lines.push_back(std::move(line));
  if (busy) return Pushed::Queued;
  busy = true;
  return Pushed::Wake;
}

std::size_t Outbox::take(std::vector<Line>& batch, std::size_t done) {
  std::lock_guard lk(mu);
  writing -= std::min(done, writing);
  if (closed || lines.empty()) {
    busy = false;
    return 0;
  }
  // Moved, not copied: a line shared by every connection is not counted up and down again.
  const std::size_t n = lines.size();
  std::move(lines.begin(), lines.end(), std::back_inserter(batch));
  lines.clear();
  writing += n;
  lobbyAt = none;  // being written, so no longer to be replaced
  return n;
}

void Outbox::written(std::size_t n) {
  std::lock_guard lk(mu);
  writing -= std::min(n, writing);
}

void Outbox::close() {
  std::lock_guard lk(mu);
  closed = true;
  lines.clear();
  writing = 0;
  lobbyAt = none;
}

}  // namespace tmavina::server
