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
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return IntegerText{negative, text};
}

}  // namespace

std::string_view trimAsciiSpace(std::string_view text) {
  std::size_t first = text.find_first_not_of(kAsciiSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kAsciiSpace) - first + 1);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isIntegerText(std::string_view text) { return integerText(text).has_value(); }

std::optional<long> parseInteger(std::string_view text) {
  std::optional<IntegerText> integer = integerText(text);
  if (!integer) return std::nullopt;
  long value = 0;
  for (char c : integer->digits) {
    long digit = c - '0';
    if (value > (std::numeric_limits<long>::max() - digit) / 10) return std::nullopt;  // out of range
    value = value * 10 + digit;
  }
  return integer->negative ? -value : value;
}

}  // namespace gridwain
