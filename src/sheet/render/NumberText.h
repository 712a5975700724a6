#pragma once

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

}  // namespace gridwain
