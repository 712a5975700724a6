#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace gridwain {

// The white space that XML attribute values and number texts may carry around a value.
inline constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";

// Whether `c` is one of the ASCII digits 0 to 9 (std::isdigit depends on the locale).
inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// `text` without leading and trailing ASCII white space.
std::string_view trimAsciiSpace(std::string_view text);

// `text` with the letters A to Z lower-cased and every other byte unchanged.
std::string asciiLower(std::string_view text);

// `text` as a message quotes it: whole up to 64 bytes, else its first whole characters
// within 60 bytes and "...". A reference or row number of a hostile part can be megabytes.
std::string shownInMessage(std::string_view text);

// Whether `text` is a decimal integer, optionally signed, with surrounding white space,
// of any length.
bool isIntegerText(std::string_view text);

// The first place from `from` on where byte `a` is followed by byte `b`, or npos. Fast
// where the pair is rare, as the markers a pass over a whole sheet looks for are.
std::size_t findBytePair(std::string_view text, std::size_t from, char a, char b);

// The value of such a text; absent when it is not one or lies outside the range of long.
std::optional<long> parseInteger(std::string_view text);

// The same, but a text of an integer too large in size for a long gives the long nearest
// to it: for a row number or a count, where such an integer is out of range, not "no
// number".
std::optional<long> parseSaturatedInteger(std::string_view text);

// Whether `text` equals the literal, compared in place: for the tests the sheet stream
// makes on every element and cell, where a library call costs more than the comparison.
template <std::size_t N>
bool equalsLiteral(std::string_view text, const char (&literal)[N]) {
  if (text.size() != N - 1) return false;
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (text[i] != literal[i]) return false;
  return true;
}
template <std::size_t N>
bool equalsLiteral(std::optional<std::string_view> text, const char (&literal)[N]) {
  return text && equalsLiteral(*text, literal);
}

// Whether `text` holds `literal` at `at` (at most its size). Of a constant length, the
// comparison compiles to a few loads rather than a call.
template <std::size_t N>
bool hasLiteralAt(std::string_view text, std::size_t at, const char (&literal)[N]) {
  return text.size() - at >= N - 1 && std::memcmp(text.data() + at, literal, N - 1) == 0;
}

// Word-at-a-time byte searches (eight bytes per step, in any byte order).
inline constexpr std::uint64_t kWordLowBits = 0x0101010101010101ULL;
inline constexpr std::uint64_t kWordHighBits = 0x8080808080808080ULL;

inline std::uint64_t loadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
// Whether any byte of `word` is `byte`.
inline bool wordHasByte(std::uint64_t word, unsigned char byte) {
  std::uint64_t x = word ^ (kWordLowBits * byte);
  return ((x - kWordLowBits) & ~x & kWordHighBits) != 0;
}
// Whether any byte of `word` is below `limit` (at most 128).
inline bool wordHasByteBelow(std::uint64_t word, unsigned char limit) {
  return ((word - kWordLowBits * limit) & ~word & kWordHighBits) != 0;
}

}  // namespace gridwain
