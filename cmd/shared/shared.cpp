#include "cmd/shared/shared.h"

#include "sys/sys.h"

namespace tmavina::cmd {

void LastLine::Set(std::string l) {
  std::lock_guard lock(mu);
  line = std::move(l);
  ++count;
}

std::pair<std::string, std::uint64_t> LastLine::Get() const {
  std::lock_guard lock(mu);
  return {line, count};
}

std::optional<std::string> NewToken() {
  unsigned char bytes[8];
  if (!sys::RandomBytes(bytes)) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

}  // namespace tmavina::cmd
