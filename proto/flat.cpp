// The one-pass decoder. It takes only what it is sure of and hands everything else to the tree
// decoder, so the two can never disagree: a line it accepts is valid JSON in which every key of
// ours appears at most once with a value of the right type, and that is exactly where the tree
// decoder gives the same record.
#include <cstring>
#include <limits>

#include "proto/fields.h"
#include "proto/proto.h"
#include "text/text.h"

namespace tmavina::proto {

namespace {

// Nesting of values that are skipped; deeper ones go to the tree decoder.
constexpr int maxDepth = 64;
// Digits of a skipped number; a longer one might not fit a double, which the tree refuses.
constexpr std::size_t maxDigits = 300;

// The keys of ours already read in one object: each may come once, or the line goes to the tree.
class Once {
 public:
  bool operator()(unsigned bit) {
    if (seen & bit) return false;
    seen |= bit;
    return true;
  }

 private:
  unsigned seen = 0;
};

class Flat {
 public:
  explicit Flat(std::string_view s) : p(s.data()), end(s.data() + s.size()) {}

  bool message(Msg& m) {
    space();
    if (!record(m, fields::msg, 0)) return false;
    space();
    return p == end;
  }

 private:
  const char* p;
  const char* end;
  std::string scratch;

  void space() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  bool eat(char c) {
    space();
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end - p) < w.size() || std::memcmp(p, w.data(), w.size()) != 0)
      return false;
    p += w.size();
    return true;
  }
  bool null() {
    space();
    return word("null");
  }

  // open, items separated by commas, close; item() reads one.
  template <typename F>
  bool sequence(char open, char close, F item) {
    if (!eat(open)) return false;
    space();
    if (p < end && *p == close) {
      ++p;
      return true;
    }
    for (;;) {
      if (!item()) return false;
      space();
      if (p == end) return false;
      if (*p == close) {
        ++p;
        return true;
      }
      if (*p++ != ',') return false;
    }
  }

  // "{" key ":" value ... "}", with field(key) reading each value.
  template <typename F>
  bool object(F field) {
    return sequence('{', '}', [&] {
      std::string_view k;
      return key(k) && eat(':') && field(k);
    });
  }

  // A key without escapes, as it stands in the line.
  bool key(std::string_view& k) {
    space();
    if (p == end || *p != '"') return false;
    const char* start = ++p;
    while (p < end && *p != '"') {
      if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
      if (static_cast<unsigned char>(*p) < 0x80) {
        ++p;
        continue;
      }
      char32_t cp;
      std::size_t n = text::Sequence(std::string_view(p, end - p), 0, cp);
      if (n == 0) return false;
      p += n;
    }
    if (p == end) return false;
    k = std::string_view(start, p - start);
    ++p;
    return true;
  }

  bool str(std::string& out) {
    if (null()) return true;
    return quoted(&out);
  }

  // A string value, unescaped into out (or only checked when out is null).
  bool quoted(std::string* out) {
    if (p == end || *p != '"') return false;
    ++p;
    if (out) out->clear();
    for (;;) {
      const char* run = p;
      while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
             static_cast<unsigned char>(*p) < 0x80)
        ++p;
      if (out) out->append(run, p);
      if (p == end) return false;
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        char32_t cp;
        std::size_t n = text::Sequence(std::string_view(p, end - p), 0, cp);
        if (n == 0) return false;
        if (out) out->append(p, n);
        p += n;
        continue;
      }
      // A backslash.
      if (++p == end) return false;
      char e = *p++;
      char plain = 0;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          char32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) text::Append(*out, cp);
          continue;
        }
        default:
          return false;
      }
      if (out) out->push_back(plain);
    }
  }

  bool hex4(char32_t& cp) {
    if (end - p < 4) return false;
    for (int i = 0; i < 4; ++i) {
      char c = *p++;
      int v;
      if (c >= '0' && c <= '9') {
        v = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
      } else {
        return false;
      }
      cp = (cp << 4) | static_cast<char32_t>(v);
    }
    return true;
  }

  // A plain integer that fits: no fraction, no exponent, no leading zeros.
  bool integer(std::int64_t& out) {
    if (null()) return true;
    bool neg = false;
    if (p < end && *p == '-') {
      neg = true;
      ++p;
    }
    if (p == end || *p < '0' || *p > '9') return false;
    if (*p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') return false;
    std::uint64_t v = 0;
    const std::uint64_t limit =
        neg ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    while (p < end && *p >= '0' && *p <= '9') {
      auto d = static_cast<std::uint64_t>(*p++ - '0');
      if (v > (limit - d) / 10) return false;
      v = v * 10 + d;
    }
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
    out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
  }

  bool boolean(bool& out) {
    if (null()) return true;
    if (word("true")) {
      out = true;
      return true;
    }
    if (word("false")) {
      out = false;
      return true;
    }
    return false;
  }

  bool cell(Cell& out) {
    std::int64_t n = out;
    if (!integer(n) || n < 0 || n > 255) return false;
    out = static_cast<Cell>(n);
    return true;
  }

  bool cells(std::vector<Cell>& out) {
    if (null()) return true;
    if (!quoted(&scratch)) return false;
    auto bytes = Base64Decode(scratch);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
  }

  // null, or an array of records (a null element is a zero record).
  template <typename T, std::size_t N>
  bool list(std::vector<T>& out, const fields::Table<T, N>& table) {
    if (null()) return true;
    out.clear();
    return sequence('[', ']', [&] {
      T& x = out.emplace_back();
      return null() || record(x, table, 1);
    });
  }

  // An object whose keys of ours each come at most once, read into r; a value of any other key
  // is skipped as being depth deep.
  template <typename R, std::size_t N>
  bool record(R& r, const fields::Table<R, N>& table, int depth) {
    Once once;
    return object([&](std::string_view k) {
      const int i = table.find(k);
      if (i < 0) return skip(depth);
      return once(1u << i) &&
             fields::apply(r, table.keys[i].field, [&](auto& v) { return value(v); });
    });
  }

  bool value(std::string& v) { return str(v); }
  bool value(std::int64_t& v) { return integer(v); }
  bool value(bool& v) { return boolean(v); }
  bool value(Cell& v) { return cell(v); }
  bool value(std::vector<Cell>& v) { return cells(v); }
  template <typename T>
  bool value(std::vector<T>& v) {
    return list(v, fields::tableOf<T>());
  }

  // Any JSON value of a key we do not know, checked as strictly as the tree decoder would.
  bool skip(int depth) {
    if (depth > maxDepth) return false;
    space();
    if (p == end) return false;
    switch (*p) {
      case '{':
        return object([&](std::string_view) { return skip(depth + 1); });
      case '[':
        return sequence('[', ']', [&] { return skip(depth + 1); });
      case '"':
        return quoted(nullptr);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)? with no exponent: always a finite number.
  bool number() {
    const char* start = p;
    if (p < end && *p == '-') ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    if (*p++ == '0') {
      if (p < end && *p >= '0' && *p <= '9') return false;
    } else {
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p < end && *p == '.') {
      ++p;
      if (p == end || *p < '0' || *p > '9') return false;
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) return false;
    return static_cast<std::size_t>(p - start) <= maxDigits;
  }
};

}  // namespace

std::optional<Msg> DecodeFlat(std::string_view line) {
  Msg m;
  if (!Flat(line).message(m)) return std::nullopt;
  return m;
}

std::optional<Msg> Decode(std::string_view line) {
  if (auto m = DecodeFlat(line)) return m;
  return DecodeTree(line);
}

std::optional<StepLine> DecodeStep(std::string_view line) {
  constexpr std::string_view head = "{\"t\":\"step\",\"d\":\"", middle = "\",\"seq\":";
  if (!line.starts_with(head) || line.size() < head.size() + 1 + middle.size() + 2) {
    return std::nullopt;
  }
  const Dir* d = DirByKey(line.substr(head.size(), 1));
  std::string_view rest = line.substr(head.size() + 1);
  if (!d || !rest.starts_with(middle) || !rest.ends_with('}')) return std::nullopt;
  const std::string_view digits = rest.substr(middle.size(), rest.size() - middle.size() - 1);
  // A number as JSON writes it: no sign, no leading zero, short enough not to overflow.
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  std::int64_t seq = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    seq = seq * 10 + (c - '0');
  }
  return StepLine{d, seq};
}

}  // namespace tmavina::proto
