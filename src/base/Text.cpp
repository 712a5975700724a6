#include "base/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <limits>

namespace gridwain {

namespace {

struct IntegerText {
  bool negative;
  std::string_view digits;
};

std::optional<IntegerText> integerText(std::string_view text) {
  text = trimAsciiSpace(text);
  if (text.empty()) return std::nullopt;
  bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return IntegerText{negative, text};
}

}  // namespace

namespace {
// Runs for every number: a comparison beats find_first_not_of's search of the set.
bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

std::string_view trimAsciiSpace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string shownInMessage(std::string_view text) {
  constexpr std::size_t kWhole = 64;
  constexpr std::size_t kCut = 60;
  if (text.size() <= kWhole) return std::string(text);
  std::size_t cut = kCut;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;  // not inside a UTF-8 character
  return std::string(text.substr(0, cut)) + "...";
}

bool isIntegerText(std::string_view text) {
  return integerText(text).has_value();
}

std::optional<long> parseInteger(std::string_view text) {
  // Bare digits, as nearly every index and row number is, short enough not to overflow.
  if (!text.empty() && text.size() <= 18) {
    long value = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      auto digit = static_cast<unsigned>(text[i] - '0');
      if (digit > 9) break;
      value = value * 10 + static_cast<long>(digit);
    }
    if (i == text.size()) return value;
  }
  std::optional<IntegerText> integer = integerText(text);
  if (!integer) return std::nullopt;
  long value = 0;
  for (char c : integer->digits) {
    long digit = c - '0';
    if (value > (std::numeric_limits<long>::max() - digit) / 10)
      return std::nullopt;  // out of range
    value = value * 10 + digit;
  }
  return integer->negative ? -value : value;
}

std::optional<long> parseSaturatedInteger(std::string_view text) {
  if (auto value = parseInteger(text)) return value;
  std::optional<IntegerText> integer = integerText(text);
  if (!integer) return std::nullopt;
  return integer->negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
}

#if defined(__SSE2__)
namespace {
// A bit for each of the sixteen places at p where `first` is followed by `second`.
unsigned pairMask(const char* p, __m128i first, __m128i second) {
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second))));
}
}  // namespace
#endif

// Sixty-four places a step where SSE2 is there, written out rather than left to the
// compiler, whose vectorised loop ran at a quarter of this speed in some builds; the last
// places byte by byte.
std::size_t findBytePair(std::string_view text, std::size_t from, char a, char b) {
  const char* p = text.data();
  std::size_t end = text.empty() ? 0 : text.size() - 1;  // the places with a byte after them
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b);
  for (; i + 64 <= end; i += 64) {
    std::uint64_t hits = pairMask(p + i, first, second) |
                         std::uint64_t{pairMask(p + i + 16, first, second)} << 16 |
                         std::uint64_t{pairMask(p + i + 32, first, second)} << 32 |
                         std::uint64_t{pairMask(p + i + 48, first, second)} << 48;
    if (hits) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  for (; i + 16 <= end; i += 16)
    if (unsigned hits = pairMask(p + i, first, second))
      return i + static_cast<std::size_t>(std::countr_zero(hits));
#endif
  for (; i < end; ++i)
    if (p[i] == a && p[i + 1] == b) return i;
  return std::string_view::npos;
}

}  // namespace gridwain
