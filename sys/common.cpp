// The parts that read the same on every system.
#include "sys/sys.h"

namespace tmavina::sys {

bool LineReader::Next(std::string& line) {
  line.clear();
  if (failed) return false;
  for (;;) {
    int c = nextByte();
    if (c == EOF) {
      failed = line.empty() || std::ferror(in);
      return !failed;
    }
    if (c == '\n') break;
    if (line.size() + 1 >= max) {
      failed = true;
      return false;
    }
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace tmavina::sys
