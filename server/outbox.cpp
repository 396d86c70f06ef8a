#include "server/outbox.h"

#include <algorithm>

namespace tmavina::server {

Outbox::Pushed Outbox::push(Line line, bool lobby) {
  std::lock_guard lk(mu);
  if (closed) return Pushed::Closed;
  if (lobby && lobbyAt != none) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lobbyAt));
    lobbyAt = none;
  }
  if (lines.size() >= capacity) {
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

std::size_t Outbox::take(std::vector<Line>& batch) {
  std::lock_guard lk(mu);
  if (closed || writing == lines.size()) {
    busy = false;
    return 0;
  }
  const std::size_t n = lines.size() - writing;
  batch.insert(batch.end(), lines.begin() + static_cast<std::ptrdiff_t>(writing), lines.end());
  writing = lines.size();
  lobbyAt = none;  // being written, so no longer to be replaced
  return n;
}

void Outbox::written(std::size_t n) {
  std::lock_guard lk(mu);
  n = std::min({n, writing, lines.size()});
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
  if (lobbyAt != none) lobbyAt -= n;
  writing -= n;
}

void Outbox::close() {
  std::lock_guard lk(mu);
  closed = true;
  lines.clear();
  writing = 0;
  lobbyAt = none;
}

}  // namespace tmavina::server
