/*
 * Converts protocol records to JSON text and back, with lists of cells carried as base64. Writing
 * walks a record's key table and appends to one string, except that EncodeTickLine spells out its
 * layout by hand. Reading parses the text into a tree, then fills a fresh record through the same
 * tables and gives nothing if a known key holds a value of the wrong type. A change to a table
 * therefore reaches both directions, but one to positions or changes must be repeated in
 * EncodeTickLine.
 */
#include "proto/proto.h"

#include "proto/fields.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

#include "text/text.h"

namespace tmavina::proto {

// An unknown key gives null, so callers must test the result before using it.
const Dir* DirByKey(std::string_view key) {
  for (const Dir& d : Dirs) {
    if (d.Key == key) return &d;
  }
  return nullptr;
}

// An unknown key falls back to the first animal, so the reference can be used without a test;
// Animals must not be empty.
const Animal& AnimalByKey(std::string_view key) {
  for (const Animal& a : Animals) {
    if (a.Key == key) return a;
  }
  return Animals[0];
}

// ---- base64 ----

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value 0 to 63 of a base64 character, or -1 for any other, "=" included.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const std::vector<Cell>& in) {
  std::string out;
  // The division rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // Three bytes make 24 bits, cut into four sextets: 1, 2, 3 give 0x010203, then 0, 16, 8, 3,
    // which is "AQID".
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = in.size() - i;
  // One byte left over fills two characters and two pads: 255 gives 0xFF0000, then 63 and 48,
  // which is "/w==".
  if (rest == 1) {
    std::uint32_t v = in[i] << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::vector<Cell>> Base64Decode(std::string_view s) {
  // Input without its padding is refused here; an empty string passes and decodes to no bytes.
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<Cell> out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int pad = 0;
    // Padding is recognised at the end of the last group alone. An "=" anywhere else reaches
    // sextet and fails the decoding.
    if (last && s[i + 3] == '=') pad = s[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int x = 0;
      if (k < 4 - pad) {
        x = sextet(s[i + k]);
        if (x < 0) return std::nullopt;
      }
      // Padded places shift in zeros, so v has 24 bits in any case and the shifts below stay the
      // same.
      v = (v << 6) | static_cast<std::uint32_t>(x);
    }
    // "/w==" gives 0xFF0000 and the single byte 255. "/x==" gives 0xFF1000, whose leftover bits
    // make the check below refuse it.
    out.push_back(static_cast<Cell>(v >> 16));
    if (pad < 2) out.push_back(static_cast<Cell>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<Cell>(v & 0xFF));
    // Bits below the padding must be zero, as in the canonical form.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
  }
  return out;
}

// ---- writing ----

namespace {

// Appends one JSON object to a string it holds by reference, which must outlive it. The
// constructor writes the opening brace, but the destructor writes nothing, so close() must be
// called. Between calls the owner may append a value to the same string directly, as long as key()
// came first.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) { out_ += '{'; }
  ~Writer() = default;

  void close() { out_ += '}'; }

  // The name is written without escaping, so it must hold no quote, backslash or control
  // character.
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_.append(k);
    out_.append("\":", 2);
  }

  void str(std::string_view k, std::string_view v) {
    key(k);
    quote(out_, v);
  }
  void num(std::string_view k, std::int64_t v) {
    key(k);
    // The longest 64-bit number takes 20 characters. to_chars adds no terminating zero, so the end
    // comes from r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    if (v) {
      out_.append("true", 4);
    } else {
      out_.append("false", 5);
    }
  }

  // Strings: UTF-8 kept, invalid bytes as U+FFFD, and "<", ">", "&", U+2028 and U+2029
  // escaped so that the text is safe to embed anywhere.
  static void quote(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
      // The plain run up to the next byte that needs care, in one go.
      std::size_t run = i;
      while (run < s.size() && plainByte(static_cast<unsigned char>(s[run]))) ++run;
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        switch (c) {
          case '"':
            out += "\\\"";
            break;
          case '\\':
            out += "\\\\";
            break;
          case '\n':
            out += "\\n";
            break;
          case '\r':
            out += "\\r";
            break;
          case '\t':
            out += "\\t";
            break;
          default:  // "<", ">", "&" and the other control characters
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        ++i;
        continue;
      }
      // Multi-byte: copy a valid sequence; a broken byte becomes U+FFFD.
      char32_t cp;
      std::size_t n = text::Sequence(s, i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Stepping over a single byte lets the scan pick up again at a valid character right
        // behind the broken one.
        i += 1;
      } else if (cp == 0x2028 || cp == 0x2029) {
        out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        i += n;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
    }
    out += '"';
  }

 private:
  std::string& out_;
  bool first_ = true;

  // ASCII that stands in a string as it is.
  static bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
};

// These overloads decide whether a key marked omitZero is left out. A reader then keeps the
// field's initial value, so both sides agree where that value is the zero tested here.
bool isZero(const std::string& v) {
  return v.empty();
}
bool isZero(std::int64_t v) {
  return v == 0;
}
bool isZero(bool v) {
  return !v;
}
bool isZero(Cell v) {
  return v == 0;
}
template <typename T>
bool isZero(const std::vector<T>& v) {
  return v.empty();
}

// Records of numbers and flags alone, which a tick carries by the dozen: they are written
// through a pointer into a buffer on the stack that holds the longest such record, and each
// reaches the line in one append.
template <typename R, std::size_t N>
constexpr bool plain(const fields::Table<R, N>& table) {
  // Evaluated at compile time: one string or list among the fields is enough to send the record
  // type through write() instead.
  for (const auto& k : table.keys) {
    if (!std::holds_alternative<std::int64_t R::*>(k.field) &&
        !std::holds_alternative<bool R::*>(k.field) && !std::holds_alternative<Cell R::*>(k.field))
      return false;
  }
  return true;
}

// A comma before it, the braces, and for each key its comma, quotes, colon and the longest
// value: "-9223372036854775808".
template <typename R, std::size_t N>
constexpr std::size_t longest(const fields::Table<R, N>& table) {
  // For Change, with three keys of one letter, this is 3 + 3 * (4 + 1 + 20) = 78 bytes.
  std::size_t n = 3;
  for (const auto& k : table.keys) n += 4 + k.name.size() + 20;
  return n;
}

// Writes one record at p and returns the place after it. Nothing checks the space, so the buffer
// must have been sized with longest() for the same table.
template <typename R, std::size_t N>
char* writePlain(char* p, const R& r, const fields::Table<R, N>& table) {
  *p++ = '{';
  bool first = true;
  for (const auto& key : table.keys) {
    fields::apply(r, key.field, [&](const auto& v) {
      using V = std::decay_t<decltype(v)>;
      // The lambda is compiled for all the types a field may have, even those plain() rules out;
      // this test leaves their body empty.
      if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, bool> ||
                    std::is_same_v<V, Cell>) {
        if (key.omitZero && isZero(v)) return true;
        if (!first) *p++ = ',';
        // Cleared when a key is really written, so an omitted key at the front leaves no stray
        // comma.
        first = false;
        *p++ = '"';
        std::memcpy(p, key.name.data(), key.name.size());
        p += key.name.size();
        *p++ = '"';
        *p++ = ':';
        if constexpr (std::is_same_v<V, bool>) {
          const std::string_view word = v ? "true" : "false";
          std::memcpy(p, word.data(), word.size());
          p += word.size();
        } else {
          p = std::to_chars(p, p + 20, static_cast<std::int64_t>(v)).ptr;
        }
      }
      return true;
    });
  }
  *p++ = '}';
  return p;
}

// Declared ahead because the two call each other: write() hands fields to put(), and put() for a
// list hands records back to write().
template <typename R, std::size_t N>
void write(std::string& out, const R& r, const fields::Table<R, N>& table);

// The put overloads share one signature so that write() can call them for any field type; those
// for single values leave the string unnamed, as Writer already holds it.
void put(Writer& w, std::string&, std::string_view k, const std::string& v) {
  w.str(k, v);
}
void put(Writer& w, std::string&, std::string_view k, std::int64_t v) {
  w.num(k, v);
}
void put(Writer& w, std::string&, std::string_view k, bool v) {
  w.boolean(k, v);
}
void put(Writer& w, std::string&, std::string_view k, Cell v) {
  w.num(k, v);
}
void put(Writer& w, std::string& out, std::string_view k, const std::vector<Cell>& v) {
  w.key(k);
  out += '"';
  // Base64 has no character that quote() would escape, so it goes in directly.
  out += Base64Encode(v);
  out += '"';
}
template <typename T>
void put(Writer& w, std::string& out, std::string_view k, const std::vector<T>& v) {
  w.key(k);
  out += '[';
  constexpr const auto& table = fields::tableOf<T>();
  if constexpr (plain(table)) {
    char buf[longest(table)];
    for (std::size_t i = 0; i < v.size(); ++i) {
      // The buffer is reused from its start for each record; its size already counts the comma.
      char* p = buf;
      if (i) *p++ = ',';
      p = writePlain(p, v[i], table);
      out.append(buf, p);
    }
  } else {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      write(out, v[i], table);
    }
  }
  out += ']';
}

// The record as one JSON object, keys in the table's order, the fields that may be left out
// left out when zero.
template <typename R, std::size_t N>
void write(std::string& out, const R& r, const fields::Table<R, N>& table) {
  Writer w(out);
  for (const auto& key : table.keys) {
    fields::apply(r, key.field, [&](const auto& v) {
      if (!key.omitZero || !isZero(v)) put(w, out, key.name, v);
      // apply() expects a bool from its callback; writing has no failure to report.
      return true;
    });
  }
  w.close();
}

// Room for the whole line at once, so that it is never copied as it grows.
std::size_t estimate(const Msg& m) {
  // A reservation, not a limit: text that grows by escaping, such as "<" into six bytes, at worst
  // makes the string reallocate.
  return 64 + m.Pos.size() * longest(fields::position) + m.Ch.size() * longest(fields::change) +
         m.Meets.size() * longest(fields::meet) + m.Players.size() * 96 +
         (m.Cells.size() + 2) / 3 * 4 + m.Name.size() + m.Room.size() + m.Text.size();
}

}  // namespace

std::string Encode(const Msg& m) {
  std::string out;
  out.reserve(estimate(m));
  write(out, m, fields::msg);
  return out;
}

std::string EncodeLine(const Msg& m) {
  std::string out;
  out.reserve(estimate(m) + 1);
  write(out, m, fields::msg);
  out += '\n';
  return out;
}

namespace {

template <std::size_t N>
char* literal(char* p, const char (&s)[N]) {
  // N counts the literal's terminating zero, which must not get into the line.
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// The caller must have 20 bytes free at p.
char* number(char* p, std::int64_t v) {
  return std::to_chars(p, p + 20, v).ptr;
}

}  // namespace

// Gives a tick message as a finished line without building a Msg. Keys, their order and what is
// left out must match the tables in fields.h: empty lists vanish, and so does a "q" of zero.
std::string EncodeTickLine(const std::vector<Position>& pos, const std::vector<Change>& ch) {
  // The longest record of each: every key with its comma, quotes and colon, the longest
  // number, "false", the braces and the comma before.
  constexpr std::size_t longestPos = 7 * (5 + 20) + 10 + 2, longestChange = 3 * (5 + 20) + 2;
  // The string starts at an upper bound, since the pointer writes below check nothing. One
  // position and one change get 40 + 187 + 77 = 304 bytes, and the fixed text takes 30 of the 40.
  // A longer key or a new field must be added to these sums first.
  std::string out(40 + pos.size() * longestPos + ch.size() * longestChange, '\0');
  char* p = out.data();
  p = literal(p, "{\"t\":\"tick\"");
  if (!pos.empty()) {
    p = literal(p, ",\"pos\":[");
    for (std::size_t i = 0; i < pos.size(); ++i) {
      const Position& q = pos[i];
      if (i > 0) *p++ = ',';
      p = number(literal(p, "{\"i\":"), q.ID);
      p = number(literal(p, ",\"x\":"), q.X);
      p = number(literal(p, ",\"y\":"), q.Y);
      p = number(literal(p, ",\"g\":"), q.Group);
      p = number(literal(p, ",\"s\":"), q.Score);
      p = q.Online ? literal(p, ",\"o\":true") : literal(p, ",\"o\":false");
      if (q.Seq != 0) p = number(literal(p, ",\"q\":"), q.Seq);
      *p++ = '}';
    }
    *p++ = ']';
  }
  if (!ch.empty()) {
    p = literal(p, ",\"ch\":[");
    for (std::size_t i = 0; i < ch.size(); ++i) {
      if (i > 0) *p++ = ',';
      p = number(literal(p, "{\"x\":"), ch[i].X);
      p = number(literal(p, ",\"y\":"), ch[i].Y);
      p = number(literal(p, ",\"c\":"), ch[i].C);
      *p++ = '}';
    }
    *p++ = ']';
  }
  *p++ = '}';
  *p++ = '\n';
  // Cuts off the unused zero bytes; without this they would follow the line feed.
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

// No room key is marked omitZero, so all of them are written, and no line feed follows.
std::string EncodeRoom(const RoomInfo& r) {
  std::string out;
  write(out, r, fields::room);
  return out;
}

// ---- reading ----

namespace {

using json = nlohmann::json;

// Each reader leaves the field alone for null (a missing value) and fails on a wrong type.
bool read(const json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

bool read(const json& v, std::int64_t& out) {
  if (v.is_null()) return true;
  // The library stores a non-negative integer as unsigned, so this case comes first. A value above
  // the signed maximum is refused, as the cast would make it negative.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  // A number written with a fraction or exponent is a float to the library, so 1.0 is refused.
  if (!v.is_number_integer()) return false;
  out = v.get<std::int64_t>();
  return true;
}

bool read(const json& v, bool& out) {
  if (v.is_null()) return true;
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool read(const json& v, Cell& out) {
  std::int64_t n = 0;
  if (!read(v, n)) return false;
  // Read wide and then checked, so 256 is refused instead of being cut to 0.
  if (n < 0 || n > 255) return false;
  out = static_cast<Cell>(n);
  return true;
}

bool read(const json& v, std::vector<Cell>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  auto bytes = Base64Decode(v.get_ref<const std::string&>());
  // Bad base64 fails the whole record, not just this field.
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

template <typename T>
bool read(const json& v, std::vector<T>& out);

// An object (or null), each key of ours read into its field of r; other keys are passed over.
template <typename R, std::size_t N>
bool read(const json& v, R& r, const fields::Table<R, N>& table) {
  // null passes and leaves r untouched, so a null list element becomes a fresh record; other
  // non-objects fail.
  if (!v.is_object()) return v.is_null();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const int i = table.find(it.key());
    if (i < 0) continue;
    const json& x = it.value();
    if (!fields::apply(r, table.keys[i].field, [&](auto& f) { return read(x, f); })) return false;
  }
  return true;
}

template <typename T>
bool read(const json& v, std::vector<T>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const json& e : v) {
    T item;
    // On failure out keeps the elements read so far, but decodeObject then discards the whole
    // record.
    if (!read(e, item, fields::tableOf<T>())) return false;
    out.push_back(std::move(item));
  }
  return true;
}

// One JSON object into a fresh record; nothing when the text is not an object of its shape.
template <typename R, std::size_t N>
std::optional<R> decodeObject(std::string_view s, const fields::Table<R, N>& table) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value.
  json j = json::parse(s.begin(), s.end(), nullptr, false);
  // The object test is needed here because read() would accept a bare null as an empty record.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  R r;
  if (!read(j, r, table)) return std::nullopt;
  return r;
}

}  // namespace

// Decode falls back on this for lines the one-pass decoder does not accept.
std::optional<Msg> DecodeTree(std::string_view line) {
  return decodeObject(line, fields::msg);
}

std::optional<RoomInfo> DecodeRoom(std::string_view data) {
  return decodeObject(data, fields::room);
}

const char* PhaseText(Phase p) {
  switch (p) {
    case Phase::Lobby:
      return phase::Lobby;
    case Phase::Game:
      return phase::Game;
    case Phase::End:
      // End shares the return below with any value outside the enum, so the result is never null.
      break;
  }
  return phase::End;
}

// The reverse of PhaseText, by exact match; unknown text gives nothing instead of a default phase.
std::optional<Phase> PhaseOf(std::string_view text) {
  if (text == phase::Lobby) return Phase::Lobby;
  if (text == phase::Game) return Phase::Game;
  if (text == phase::End) return Phase::End;
  return std::nullopt;
}

}  // namespace tmavina::proto
