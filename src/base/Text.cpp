#include "base/Text.h"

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

// Blocks of 64 bytes are tested whole first, in a loop that compiles to vector
// instructions; only the block with a hit is looked at byte by byte.
std::size_t findBytePair(std::string_view text, std::size_t from, char a, char b) {
  constexpr std::size_t kBlock = 64;
  const char* p = text.data();
  std::size_t end = text.empty() ? 0 : text.size() - 1;  // the places with a byte after them
  std::size_t i = from;
  for (; i + kBlock <= end; i += kBlock) {
    unsigned hit = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
      hit |= static_cast<unsigned>(p[i + k] == a) & static_cast<unsigned>(p[i + k + 1] == b);
    if (hit) break;
  }
  for (; i < end; ++i)
    if (p[i] == a && p[i + 1] == b) return i;
  return std::string_view::npos;
}

}  // namespace gridwain
