// The text helpers on arbitrary bytes: names and room names come from the network.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "text/text.h"

using namespace tmavina;

namespace {

// A length of 0 marks bytes that form no valid sequence. Returning there also keeps the loop from
// standing still at the same i.
bool wellFormed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = text::Sequence(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // Two texts: before and after the first zero byte.
  std::size_t cut = all.find('\0');
  std::string_view a = all.substr(0, cut);
  // Without a zero byte the second text is empty. The case needs its own branch, as npos + 1 wraps
  // to 0 and would give the whole input again.
  std::string_view b = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

  std::string valid = text::Valid(a);
  FUZZ_CHECK(wellFormed(valid));
  FUZZ_CHECK(text::Count(valid) == text::Count(a));
  FUZZ_CHECK(text::Encode(text::Decode(valid)) == valid);

  std::string escaped = text::EscapeControls(a);
  FUZZ_CHECK(wellFormed(escaped));
  for (char32_t cp : text::Decode(escaped)) {
    FUZZ_CHECK(!text::IsTerminalUnsafe(cp));
  }

  std::string trimmed = text::Trim(a);
  FUZZ_CHECK(text::Trim(trimmed) == trimmed);
  // Trimming may only cut at the ends, so the result must occur unchanged in the input.
  FUZZ_CHECK(all.find(trimmed) != std::string_view::npos);
  // Lengths 0 to 19, taken from the input's size: 45 bytes give 5.
  std::size_t n = size % 20;
  std::string cutText = text::Cut(a, n);
  FUZZ_CHECK(text::Count(cutText) == std::min(n, text::Count(a)));
  FUZZ_CHECK(a.substr(0, cutText.size()) == cutText);
  FUZZ_CHECK(text::Width(a) >= 0);
  text::Lower(a);

  FUZZ_CHECK(text::EqualFold(a, a));
  FUZZ_CHECK(text::EqualFold(a, b) == text::EqualFold(b, a));
  for (char32_t cp : text::Decode(a)) {
    char32_t f = text::Fold(cp);
    // Folding a second time must change nothing.
    FUZZ_CHECK(text::Fold(f) == f);
  }
  return 0;
}
