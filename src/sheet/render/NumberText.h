#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gridwain {

// Tests and conversions of a cell's stored text as a number. The matchers behave exactly
// like the prefix-anchored patterns they name: "\d" is an ASCII digit, "." any one code
// point except a line feed, and "$" matches at the end or before one final line feed.

// ^\d+(\.\d+)?$
bool isUnsignedDecimal(std::string_view text);
// ^-?\d+(.\d+)?$
bool isSignedDecimal(std::string_view text);
// ^-?\d+(.\d+)?([eE]-?\d+)?$
bool isScientificDecimal(std::string_view text);

// Decimal floating point: optional sign, digits with an optional fraction, an optional
// exponent, surrounding ASCII white space. No hexadecimal, no words such as inf or nan.
// Overflow gives an infinity, underflow zero. Absent for any other text.
std::optional<double> parseNumber(std::string_view text);

// The shortcut for the texts nearly every cell holds: a short decimal, -?\d+(\.\d+)? with
// at most kShortDigits digits that as one integer come to at most 2^53, nothing around it,
// read in one pass as that integer and a count of digits after the point. Where it applies
// it gives exactly what the general way gives (the renderer's general path proves it).
inline constexpr std::size_t kShortDigits = 19;  // any 19 digits fit 64 bits
inline constexpr std::uint64_t kShortLimit = std::uint64_t{1} << 53;
struct ShortDecimal {
  bool negative = false;
  std::uint64_t digits = 0;  // at most 2^53: exact as a double
  std::size_t fractionDigits = 0;
  bool plainInteger = false;  // no point, no leading zero: "%f" trimmed prints the text

  // The value parseNumber gives: the digits divided by an exact power of ten, one
  // correctly rounded operation.
  double value() const;
};
std::optional<ShortDecimal> readShortDecimal(std::string_view text);

}  // namespace gridwain
