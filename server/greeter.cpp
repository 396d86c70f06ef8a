#include "server/greeter.h"

#include <algorithm>

namespace tmavina::server {

bool Greeter::admit(const std::string& host, bool creates, std::uint64_t round,
                    Clock::time_point t) {
  Peer& from = peer(host, round, t);
  if (from.tokens < 1) {
    if (!from.warnedRate) log("Příliš mnoho pozdravů z adresy " + host + ", další zatím odmítám.");
    from.warnedRate = true;
    return false;
  }
  from.tokens -= 1;
  if (!creates) return true;
  if (from.made >= limits.NewPerRound) {
    if (!from.warnedMade)
      log("Z adresy " + host + " přišlo v tomto kole už " + std::to_string(from.made) +
          " nových hráčů, další odmítám.");
    from.warnedMade = true;
    return false;
  }
  ++from.made;
  return true;
}

Greeter::Peer& Greeter::peer(const std::string& host, std::uint64_t round, Clock::time_point t) {
  if (peers.size() >= pruneAt) {
    prune(round, t);
    pruneAt = std::max<std::size_t>(1024, 2 * peers.size());
  }
  auto [it, fresh] = peers.try_emplace(host);
  Peer& q = it->second;
  if (fresh) {
    q.tokens = limits.GreetBurst;
  } else {
    const double secs = std::chrono::duration<double>(t - q.at).count();
    q.tokens = std::min(limits.GreetBurst, q.tokens + std::max(0.0, secs) * limits.GreetsPerSecond);
  }
  q.at = t;
  // Said once for each time the address runs out, not for every refused retry.
  if (q.tokens >= limits.GreetBurst) q.warnedRate = false;
  // A new round, a new count.
  if (q.round != round) {
    q.round = round;
    q.made = 0;
    q.warnedMade = false;
  }
  return q;
}

// Forgets the addresses that have nothing to remember: a full bucket, no player this round.
void Greeter::prune(std::uint64_t round, Clock::time_point t) {
  std::erase_if(peers, [&](const auto& e) {
    const Peer& q = e.second;
    const double secs = std::chrono::duration<double>(t - q.at).count();
    return (q.made == 0 || q.round != round) &&
           q.tokens + std::max(0.0, secs) * limits.GreetsPerSecond >= limits.GreetBurst;
  });
}

}  // namespace tmavina::server
