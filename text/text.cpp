/*
 * Decodes UTF-8 by hand and leaves categories, case and widths to utf8proc. The text functions
 * walk their input, directly or through Decode, in one loop that passes each code point to a
 * callback with its byte offset and length. A byte that starts no well-formed sequence arrives as
 * U+FFFD with length 1, while a genuine U+FFFD has length 3; that difference lets Lower and
 * EscapeControls recover the original byte. No state is kept between calls.
 */
#include "text/text.h"

#include <utf8proc.h>

#include <cstdio>

namespace tmavina::text {

// i must be below s.size(), since the lead byte is read before any length check. The lead byte
// gives the length, the top bits and the smallest value that length may hold; each further byte
// adds six bits. E2 82 AC gives 2, then 0x82, then 0x20AC. When the result is 0, cp may be unset
// or partial.
std::size_t Sequence(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  char32_t min;
  // C0 and C1 are left out because they could only spell values below 0x80, which take one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 would be 0), surrogates (ED A0 80 is 0xD800) and values past
  // the last code point (F4 90 80 80 is 0x110000).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

namespace {

template <typename F>
void each(std::string_view s, F f) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t n = Sequence(s, i, cp);
    if (n == 0) {
      f(Replacement, i, std::size_t{1});
      // Steps over one byte only, so a good character behind a broken start is kept: E2 41 gives
      // U+FFFD and then "A".
      i += 1;
    } else {
      f(cp, i, n);
      i += n;
    }
  }
}

utf8proc_category_t category(char32_t cp) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

}  // namespace

std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  each(s, [&](char32_t cp, std::size_t, std::size_t) { out.push_back(cp); });
  return out;
}

void Append(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so what is written can be decoded again by Sequence.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = Replacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Encode(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) Append(out, cp);
  return out;
}

std::string Valid(std::string_view s) {
  return Encode(Decode(s));
}

bool IsSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    // Unicode files this one under controls, so the category test below would miss it.
    case 0x85:
    case 0xA0:
      return true;
  }
  if (cp < 0x100) return false;
  auto c = category(cp);
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool IsLetter(char32_t cp) {
  switch (category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool IsDigit(char32_t cp) {
  return category(cp) == UTF8PROC_CATEGORY_ND;
}

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

bool IsTerminalUnsafe(char32_t cp) {
  return IsControl(cp) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) ||
         cp == 0xFEFF;
}

std::string Trim(std::string_view s) {
  std::size_t begin = s.size(), end = 0;
  each(s, [&](char32_t cp, std::size_t at, std::size_t n) {
    if (IsSpace(cp)) return;
    // begin still at s.size() means only white space so far. Broken bytes arrive as U+FFFD and so
    // count as text.
    if (begin == s.size()) begin = at;
    end = at + n;
  });
  if (begin >= end) return {};
  return std::string(s.substr(begin, end - begin));
}

std::size_t Count(std::string_view s) {
  std::size_t n = 0;
  each(s, [&](char32_t, std::size_t, std::size_t) { ++n; });
  return n;
}

std::string Cut(std::string_view s, std::size_t n) {
  std::size_t end = 0, seen = 0;
  each(s, [&](char32_t, std::size_t at, std::size_t len) {
    // end stops moving after n characters; the bytes up to it are copied unchanged, broken ones
    // included.
    if (seen++ < n) end = at + len;
  });
  return std::string(s.substr(0, end));
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  each(s, [&](char32_t cp, std::size_t at, std::size_t n) {
    if (cp == Replacement && n == 1 && static_cast<unsigned char>(s[at]) >= 0x80) {
      out += s[at];  // keep bytes that are not UTF-8 as they were
      return;
    }
    Append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  });
  return out;
}

namespace {

// The full case folding of one code point, as utf8proc keeps it.
std::u32string fullFold(char32_t cp) {
  utf8proc_int32_t out[8];
  int bound = 0;
  auto n =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), out, 8, UTF8PROC_CASEFOLD, &bound);
  // A negative result is an error and one above 8 means the buffer was too short; either way the
  // code point stands for itself.
  if (n < 1 || n > 8) return std::u32string(1, cp);
  return std::u32string(out, out + n);
}

}  // namespace

char32_t Fold(char32_t cp) {
  // utf8proc keeps only the full folding. Where that is one code point it is the simple one
  // too. Where it expands (ß, İ, ﬀ ...), the simple folding is the lower case only when that
  // folds the same way (ẞ to ß, but never İ to i), or one of the three pairs that Unicode
  // adds by hand; otherwise the code point folds to itself.
  std::u32string full = fullFold(cp);
  if (full.size() == 1) return full[0];
  switch (cp) {
    // The two characters of each pair fold alike in full, but neither is the lower case of the
    // other, so the test below would miss them.
    case 0x1FD3:
      return 0x0390;
    case 0x1FE3:
      return 0x03B0;
    case 0xFB05:
      return 0xFB06;
  }
  auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  if (lower != cp && fullFold(lower) == full) return lower;
  return cp;
}

// Lengths can be compared first because Fold maps one code point to one, so "ß" and "ss" differ.
// Broken bytes all decode to U+FFFD and therefore equal one another.
bool EqualFold(std::string_view a, std::string_view b) {
  auto x = Decode(a), y = Decode(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i] && Fold(x[i]) != Fold(y[i])) return false;
  }
  return true;
}

int Width(char32_t cp) {
  if (IsControl(cp)) return 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

int Width(std::string_view s) {
  int w = 0;
  each(s, [&](char32_t cp, std::size_t, std::size_t) { w += Width(cp); });
  return w;
}

std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  each(s, [&](char32_t cp, std::size_t at, std::size_t n) {
    // A valid one-byte sequence is below 0x80, so length 1 with a higher byte can only be a broken
    // one.
    bool broken = n == 1 && static_cast<unsigned char>(s[at]) >= 0x80;
    if (!IsTerminalUnsafe(cp) && !broken) {
      out.append(s.substr(at, n));
      return;
    }
    char buf[16];
    if (broken) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[at]));
    } else if (cp < 0x80) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    }
    out += buf;
  });
  return out;
}

// Minutes are not carried into hours: 3661 gives "61:01".
std::string MinSec(std::int64_t seconds) {
  char out[48];
  std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return out;
}

}  // namespace tmavina::text
