#include "proto/proto.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

#include "text/text.h"

namespace tmavina::proto {

const Dir* DirByKey(std::string_view key) {
  for (const Dir& d : Dirs) {
    if (d.Key == key) return &d;
  }
  return nullptr;
}

const Animal& AnimalByKey(std::string_view key) {
  for (const Animal& a : Animals) {
    if (a.Key == key) return a;
  }
  return Animals[0];
}

// ---- base64 ----

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = in.size() - i;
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
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<Cell> out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int pad = 0;
    if (last && s[i + 3] == '=') pad = s[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int x = 0;
      if (k < 4 - pad) {
        x = sextet(s[i + k]);
        if (x < 0) return std::nullopt;
      }
      v = (v << 6) | static_cast<std::uint32_t>(x);
    }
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

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) { out_ += '{'; }
  ~Writer() = default;

  void close() { out_ += '}'; }

  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += k;
    out_ += "\":";
  }

  void str(std::string_view k, std::string_view v) {
    key(k);
    quote(out_, v);
  }
  void num(std::string_view k, std::int64_t v) {
    key(k);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    out_ += v ? "true" : "false";
  }

  // Strings: UTF-8 kept, invalid bytes as U+FFFD, and "<", ">", "&", U+2028 and U+2029
  // escaped so that the text is safe to embed anywhere.
  static void quote(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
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
          case '<':
          case '>':
          case '&':
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            break;
          default:
            if (c < 0x20) {
              out += "\\u00";
              out += hex[c >> 4];
              out += hex[c & 15];
            } else {
              out += static_cast<char>(c);
            }
        }
        ++i;
        continue;
      }
      // Multi-byte: copy a valid sequence; a broken byte becomes U+FFFD.
      char32_t cp;
      std::size_t n = text::Sequence(s, i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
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
};

void writePlayer(std::string& out, const PlayerInfo& p) {
  Writer w(out);
  w.num("id", p.ID);
  w.str("name", p.Name);
  w.str("animal", p.Animal);
  w.boolean("online", p.Online);
  w.num("score", p.Score);
  w.num("group", p.Group);
  w.close();
}

void writePos(std::string& out, const Position& p) {
  Writer w(out);
  w.num("i", p.ID);
  w.num("x", p.X);
  w.num("y", p.Y);
  w.num("g", p.Group);
  w.num("s", p.Score);
  w.boolean("o", p.Online);
  if (p.Seq != 0) w.num("q", p.Seq);
  w.close();
}

void writeChange(std::string& out, const Change& c) {
  Writer w(out);
  w.num("x", c.X);
  w.num("y", c.Y);
  w.num("c", c.C);
  w.close();
}

void writeMeet(std::string& out, const Meet& m) {
  Writer w(out);
  w.num("a", m.A);
  w.num("b", m.B);
  w.num("at", m.At);
  w.close();
}

template <typename T, typename F>
void list(Writer& w, std::string& out, std::string_view k, const std::vector<T>& v, F each) {
  if (v.empty()) return;
  w.key(k);
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    each(out, v[i]);
  }
  out += ']';
}

}  // namespace

std::string Encode(const Msg& m) {
  std::string out;
  out.reserve(64 + m.Pos.size() * 56 + m.Ch.size() * 24 + m.Players.size() * 80 +
              m.Cells.size() * 4 / 3);
  Writer w(out);
  w.str("t", m.T);
  if (!m.Name.empty()) w.str("name", m.Name);
  if (!m.Animal.empty()) w.str("animal", m.Animal);
  if (!m.Token.empty()) w.str("token", m.Token);
  if (!m.D.empty()) w.str("d", m.D);
  if (m.Seq != 0) w.num("seq", m.Seq);
  if (m.ID != 0) w.num("id", m.ID);
  if (m.Host) w.boolean("host", m.Host);
  if (!m.Room.empty()) w.str("room", m.Room);
  if (!m.Phase.empty()) w.str("phase", m.Phase);
  list(w, out, "players", m.Players, writePlayer);
  if (m.W != 0) w.num("w", m.W);
  if (m.H != 0) w.num("h", m.H);
  if (!m.Cells.empty()) {
    w.key("cells");
    out += '"';
    out += Base64Encode(m.Cells);
    out += '"';
  }
  list(w, out, "pos", m.Pos, writePos);
  list(w, out, "ch", m.Ch, writeChange);
  if (!m.Text.empty()) w.str("text", m.Text);
  if (m.Elapsed != 0) w.num("elapsed", m.Elapsed);
  list(w, out, "meets", m.Meets, writeMeet);
  w.close();
  return out;
}

std::string EncodeRoom(const RoomInfo& r) {
  std::string out;
  Writer w(out);
  w.str("name", r.Name);
  w.num("port", r.Port);
  w.num("players", r.Players);
  w.str("phase", r.Phase);
  w.close();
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
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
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
  if (n < 0 || n > 255) return false;
  out = static_cast<Cell>(n);
  return true;
}

bool readCells(const json& v, std::vector<Cell>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  auto bytes = Base64Decode(v.get_ref<const std::string&>());
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

template <typename F>
bool fields(const json& obj, F field) {
  if (!obj.is_object()) return obj.is_null();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (!field(it.key(), it.value())) return false;
  }
  return true;
}

bool read(const json& v, PlayerInfo& p) {
  return fields(v, [&](const std::string& k, const json& x) {
    if (k == "id") return read(x, p.ID);
    if (k == "name") return read(x, p.Name);
    if (k == "animal") return read(x, p.Animal);
    if (k == "online") return read(x, p.Online);
    if (k == "score") return read(x, p.Score);
    if (k == "group") return read(x, p.Group);
    return true;
  });
}

bool read(const json& v, Position& p) {
  return fields(v, [&](const std::string& k, const json& x) {
    if (k == "i") return read(x, p.ID);
    if (k == "x") return read(x, p.X);
    if (k == "y") return read(x, p.Y);
    if (k == "g") return read(x, p.Group);
    if (k == "s") return read(x, p.Score);
    if (k == "o") return read(x, p.Online);
    if (k == "q") return read(x, p.Seq);
    return true;
  });
}

bool read(const json& v, Change& c) {
  return fields(v, [&](const std::string& k, const json& x) {
    if (k == "x") return read(x, c.X);
    if (k == "y") return read(x, c.Y);
    if (k == "c") return read(x, c.C);
    return true;
  });
}

bool read(const json& v, Meet& m) {
  return fields(v, [&](const std::string& k, const json& x) {
    if (k == "a") return read(x, m.A);
    if (k == "b") return read(x, m.B);
    if (k == "at") return read(x, m.At);
    return true;
  });
}

template <typename T>
bool read(const json& v, std::vector<T>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const json& e : v) {
    T item;
    if (!read(e, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

json parseObject(std::string_view s) {
  json j = json::parse(s.begin(), s.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return json();
  return j;
}

}  // namespace

std::optional<Msg> DecodeTree(std::string_view line) {
  json j = parseObject(line);
  if (!j.is_object()) return std::nullopt;
  Msg m;
  bool ok = fields(j, [&](const std::string& k, const json& x) {
    switch (k.empty() ? 0 : k[0]) {
      case 't':
        if (k == "t") return read(x, m.T);
        if (k == "token") return read(x, m.Token);
        if (k == "text") return read(x, m.Text);
        break;
      case 'n':
        if (k == "name") return read(x, m.Name);
        break;
      case 'a':
        if (k == "animal") return read(x, m.Animal);
        break;
      case 'd':
        if (k == "d") return read(x, m.D);
        break;
      case 's':
        if (k == "seq") return read(x, m.Seq);
        break;
      case 'i':
        if (k == "id") return read(x, m.ID);
        break;
      case 'h':
        if (k == "host") return read(x, m.Host);
        if (k == "h") return read(x, m.H);
        break;
      case 'r':
        if (k == "room") return read(x, m.Room);
        break;
      case 'p':
        if (k == "phase") return read(x, m.Phase);
        if (k == "players") return read(x, m.Players);
        if (k == "pos") return read(x, m.Pos);
        break;
      case 'w':
        if (k == "w") return read(x, m.W);
        break;
      case 'c':
        if (k == "cells") return readCells(x, m.Cells);
        if (k == "ch") return read(x, m.Ch);
        break;
      case 'e':
        if (k == "elapsed") return read(x, m.Elapsed);
        break;
      case 'm':
        if (k == "meets") return read(x, m.Meets);
        break;
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return m;
}

std::optional<RoomInfo> DecodeRoom(std::string_view data) {
  json j = parseObject(data);
  if (!j.is_object()) return std::nullopt;
  RoomInfo r;
  bool ok = fields(j, [&](const std::string& k, const json& x) {
    if (k == "name") return read(x, r.Name);
    if (k == "port") return read(x, r.Port);
    if (k == "players") return read(x, r.Players);
    if (k == "phase") return read(x, r.Phase);
    return true;
  });
  if (!ok) return std::nullopt;
  return r;
}

}  // namespace tmavina::proto
