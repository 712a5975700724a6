#include "sheet/render/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/CLocale.h"
#include "base/Text.h"
#include "base/Utf8.h"

namespace gridwain {

namespace {

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i]))
    ++i;
  return i;
}

// "$" also matches before a final line feed, and none of the patterns can consume one.
std::string_view withoutFinalLineFeed(std::string_view text) {
  // Only one line feed is dropped: "12\n" is matched as "12", while "12\n\n" keeps one and fails.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// Bytes of the code point at `i` that "." matches; 0 at the end or at a line feed.
std::size_t anyCharacter(std::string_view text, std::size_t i) {
  if (i >= text.size() || text[i] == '\n') return 0;
  std::size_t end = i + 1;
  if (static_cast<unsigned char>(text[i]) >= 0xC0)
    while (end < text.size() && end - i < 4 && isContinuationByte(text[end]))
      ++end;
  return end - i;
}

std::size_t skipMinus(std::string_view text) {
  return !text.empty() && text.front() == '-' ? 1 : 0;
}

// ([eE]-?\d+)?$ from `i`.
bool exponentThenEnd(std::string_view text, std::size_t i) {
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  // Only a minus may precede the exponent digits, so "1e+5" fails here although parseNumber
  // accepts it.
  std::size_t digits = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
  std::size_t end = skipDigits(text, digits);
  return end > digits && end == text.size();
}

// Digits greedy first: a shorter first run would need a digit as the one character between
// the runs, which leaves the same end as the whole run.
std::optional<std::size_t> separatorThenDigits(std::string_view text, std::size_t i) {
  std::size_t separator = anyCharacter(text, i);
  if (separator == 0) return std::nullopt;
  std::size_t end = skipDigits(text, i + separator);
  if (end == i + separator) return std::nullopt;
  return end;
}

bool isDecimalFloatingPoint(std::string_view text) {
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  std::size_t integerEnd = skipDigits(text, i);
  bool point = integerEnd < text.size() && text[integerEnd] == '.';
  std::size_t mantissaEnd = point ? skipDigits(text, integerEnd + 1) : integerEnd;
  // Digits on either side of the point suffice: "-.5" gives 0 + (3 - 1 - 1) = 1 and "5." gives 1,
  // but "." gives 0.
  std::size_t digits = (integerEnd - i) + (point ? mantissaEnd - integerEnd - 1 : 0);
  if (digits == 0) return false;
  if (mantissaEnd == text.size()) return true;
  if (text[mantissaEnd] != 'e' && text[mantissaEnd] != 'E') return false;
  std::size_t exponent = mantissaEnd + 1;
  if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
  std::size_t end = skipDigits(text, exponent);
  return end > exponent && end == text.size();
}

// from_chars leaves out-of-range values unset; strtod gives the infinity or zero they round to.
double parseOutOfRange(std::string_view text) {
  char small[128];
  std::string large;
  char* terminated = small;
  // strtod needs a terminating zero, which a view does not promise, so the text is copied; up to
  // 127 bytes fit on the stack with the terminator.
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
  } else {
    large.assign(text);
    terminated = large.data();
  }
  return strtod_l(terminated, nullptr, cLocale());
}

}  // namespace

bool isUnsignedDecimal(std::string_view text) {
  text = withoutFinalLineFeed(text);
  std::size_t integerEnd = skipDigits(text, 0);
  if (integerEnd == 0) return false;
  if (integerEnd == text.size()) return true;
  if (text[integerEnd] != '.') return false;
  std::size_t end = skipDigits(text, integerEnd + 1);
  return end > integerEnd + 1 && end == text.size();
}

bool isSignedDecimal(std::string_view text) {
  text = withoutFinalLineFeed(text);
  std::size_t start = skipMinus(text);
  std::size_t integerEnd = skipDigits(text, start);
  if (integerEnd == start) return false;
  if (integerEnd == text.size()) return true;
  auto end = separatorThenDigits(text, integerEnd);
  return end && *end == text.size();
}

bool isScientificDecimal(std::string_view text) {
  text = withoutFinalLineFeed(text);
  std::size_t start = skipMinus(text);
  std::size_t integerEnd = skipDigits(text, start);
  if (integerEnd == start) return false;
  // Trying the exponent first settles "1e5". For "1e5e3" it fails at the second "e"; the first
  // then serves as the separator before 5, and "e3" is the exponent.
  if (exponentThenEnd(text, integerEnd)) return true;
  auto fractionEnd = separatorThenDigits(text, integerEnd);
  return fractionEnd && exponentThenEnd(text, *fractionEnd);
}

namespace {

// Every power of ten up to 10^kShortDigits is exact as a double (up to 10^22 are).
constexpr double kExactPowersOfTen[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

}  // namespace

double ShortDecimal::value() const {
  double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fractionDigits];
  return negative ? -magnitude : magnitude;
}

namespace {

// Reads the digits from `p` into `value`; the position after them. The sum stays in a
// local: through the reference it would be stored at every byte, which may alias it.
const char* readDigits(const char* p, const char* end, std::uint64_t& value) {
  std::uint64_t sum = value;
  for (; p != end; ++p) {
    auto digit = static_cast<unsigned>(*p - '0');
    if (digit > 9) break;
    sum = sum * 10 + digit;
  }
  value = sum;
  return p;
}

}  // namespace

// One pass over at most kShortDigits digits, a sign and a point: longer texts cost it one
// comparison.
std::optional<ShortDecimal> readShortDecimal(std::string_view text) {
  if (text.empty() || text.size() > kShortDigits + 2) return std::nullopt;
  ShortDecimal decimal;
  decimal.negative = text[0] == '-';
  const char* const first = text.data() + (decimal.negative ? 1 : 0);
  const char* const end = text.data() + text.size();
  const char* p = readDigits(first, end, decimal.digits);
  const char* const integerEnd = p;
  if (p != end && *p == '.') p = readDigits(p + 1, end, decimal.digits);
  if (p != end || integerEnd == first || p == integerEnd + 1) return std::nullopt;
  decimal.fractionDigits = p == integerEnd ? 0 : static_cast<std::size_t>(p - integerEnd - 1);
  std::size_t count = static_cast<std::size_t>(integerEnd - first) + decimal.fractionDigits;
  if (count > kShortDigits || decimal.digits > kShortLimit) return std::nullopt;
  decimal.plainInteger = p == integerEnd && (count == 1 || *first != '0');
  return decimal;
}

std::optional<double> parseNumber(std::string_view text) {
  text = trimAsciiSpace(text);
  if (!isDecimalFloatingPoint(text)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) return parseOutOfRange(text);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace gridwain
