#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gridwain {

// Renderings of a number as text, each replacing `out` and always using a point as the
// decimal separator, whatever the process locale.

// printf "%.<decimals>f".
void formatFixed(double value, int decimals, std::string& out);
// printf "%f", then trailing zeros and a trailing point removed.
void formatTrimmed(double value, std::string& out);

// Whether a floatformat template holds exactly one conversion: "%", flags from "-+ #0", an
// optional width, an optional "." with optional precision, and one of f F e E g G; apart
// from it only literal text and "%%". Width and precision are at most kMaxFloatField, far
// beyond the 1,074 decimals that show a double exactly.
inline constexpr std::size_t kMaxFloatField = 4096;
bool isFloatTemplate(std::string_view pattern);
// The number printed through a floatformat template; throws XlsxValueError when the template
// is refused.
void formatWithTemplate(const std::string& pattern, double value, std::string& out);

}  // namespace gridwain
