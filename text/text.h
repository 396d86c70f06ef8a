// UTF-8 and Unicode helpers over utf8proc, independent of the locale, and a time as the game
// writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmavina::text {

inline constexpr char32_t Replacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence starting at s[i] (its code point in cp), or 0.
std::size_t Sequence(std::string_view s, std::size_t i, char32_t& cp);
// Decodes UTF-8; every invalid or truncated sequence becomes one U+FFFD.
std::vector<char32_t> Decode(std::string_view s);
// Encodes one code point as UTF-8 (surrogates and out-of-range values as U+FFFD).
void Append(std::string& out, char32_t cp);
std::string Encode(const std::vector<char32_t>& cps);
// The same text with every invalid sequence replaced by U+FFFD.
std::string Valid(std::string_view s);

bool IsSpace(char32_t cp);
bool IsLetter(char32_t cp);
bool IsDigit(char32_t cp);  // decimal digits of any script
// C0 and C1 control characters and DEL.
bool IsControl(char32_t cp);
// What must not reach a terminal as it is: control characters, which move the cursor or start
// escapes, and the invisible characters that reorder or hide the text around them
// (bidirectional controls, zero-width characters, the word joiner and the byte order mark). The
// zero-width joiner is one too, though emoji sequences use it: a terminal that joins two emoji
// into one glyph moves everything after them on the line.
bool IsTerminalUnsafe(char32_t cp);

// White space removed at both ends.
std::string Trim(std::string_view s);
// Number of code points.
std::size_t Count(std::string_view s);
// The first n code points.
std::string Cut(std::string_view s, std::size_t n);
std::string Lower(std::string_view s);
// Simple case folding: one code point to one, "İ" not to "i", "ẞ" to "ß".
char32_t Fold(char32_t cp);
// Equality under simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

// Terminal columns of one code point: 2 for wide ones and emoji, 0 for combining and control.
int Width(char32_t cp);
int Width(std::string_view s);

// Characters that IsTerminalUnsafe names written as \xNN (below U+0080) or \uNNNN, and bytes
// that are not UTF-8 as \xNN, so that no raw escape reaches a terminal and nothing reorders or
// hides a line.
std::string EscapeControls(std::string_view s);

// Seconds as minutes and two-digit seconds, "0:07" or "12:30", as the game shows a time.
std::string MinSec(std::int64_t seconds);

}  // namespace tmavina::text
