#include "sheet/render/FloatFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "base/CLocale.h"
#include "base/Text.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

// Sign, up to 309 integer digits of a double, and the point.
constexpr std::size_t kFixedDigitsRoom = 320;

[[noreturn]] void refuse(const std::string& pattern) {
  throw XlsxValueError("Error: invalid float format \"" + pattern + "\".");
}

char charAt(std::string_view pattern, std::size_t i) {
  return i < pattern.size() ? pattern[i] : '\0';
}

// The digits of a width or precision at i, false beyond kMaxFloatField: printf would pad
// every cell to it (a width of 999999999 wrote a gigabyte a cell).
bool fieldDigits(std::string_view pattern, std::size_t& i) {
  std::size_t value = 0;
  for (; isDigit(charAt(pattern, i)); ++i) {
    value = value * 10 + static_cast<std::size_t>(pattern[i] - '0');
    if (value > kMaxFloatField) return false;
  }
  return true;
}

// After the '%' of a conversion: its flags, width, precision and a double's conversion.
bool floatConversion(std::string_view pattern, std::size_t& i) {
  constexpr std::string_view kFlags = "-+ #0";
  constexpr std::string_view kConversions = "fFeEgG";
  while (charAt(pattern, i) != '\0' && kFlags.find(pattern[i]) != std::string_view::npos)
    ++i;
  if (!fieldDigits(pattern, i)) return false;
  if (charAt(pattern, i) == '.' && !fieldDigits(pattern, ++i)) return false;
  char conversion = charAt(pattern, i);
  if (conversion == '\0' || kConversions.find(conversion) == std::string_view::npos) return false;
  ++i;
  return true;
}

}  // namespace

namespace {

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// "%.<decimals>f" by integer arithmetic, for magnitudes whose scaled value a double holds
// with room to spare: the scaling rounds once, by at most half a unit in the last place, so
// when the scaled value lies more than a unit in the last place away from a rounding
// midpoint, it rounds to the integer the exact value rounds to. False, with `out` untouched,
// where that cannot be told.
bool formatFixedByIntegers(double value, int decimals, std::string& out) {
  if (decimals < 0 || decimals >= static_cast<int>(std::size(kPowersOfTen))) return false;
  double magnitude = std::fabs(value);
  double scaled = magnitude * kPowersOfTen[decimals];
  if (!(scaled < 0x1p50)) return false;  // also NaN
  double whole = std::floor(scaled);
  double margin = scaled * 0x1p-51 + 0x1p-60;  // above one unit in the last place
  if (std::fabs(scaled - whole - 0.5) <= margin) return false;
  auto digits = static_cast<std::uint64_t>(scaled - whole > 0.5 ? whole + 1 : whole);
  char text[32];
  char* end = text + sizeof text;
  char* p = end;
  for (int i = 0; i < decimals; ++i, digits /= 10)
    *--p = static_cast<char>('0' + digits % 10);
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + digits % 10);
    digits /= 10;
  } while (digits > 0);
  if (std::signbit(value)) *--p = '-';
  out.assign(p, end);
  return true;
}

}  // namespace

void formatFixed(double value, int decimals, std::string& out) {
  if (formatFixedByIntegers(value, decimals, out)) return;
  // The usual few decimals are printed on the stack: resizing the string to the room
  // needed would fill it first.
  constexpr int kStackDecimals = 64;
  if (decimals <= kStackDecimals) {
    char text[kFixedDigitsRoom + kStackDecimals];
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.assign(text, result.ptr);
    return;
  }
  out.resize(kFixedDigitsRoom + static_cast<std::size_t>(decimals));
  auto result =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  out.resize(static_cast<std::size_t>(result.ptr - out.data()));
}

void formatTrimmed(double value, std::string& out) {
  formatFixed(value, 6, out);
  std::size_t last = out.find_last_not_of('0');
  out.resize(last + 1);
  if (out.back() == '.') out.pop_back();
}

bool isFloatTemplate(std::string_view pattern) {
  int conversions = 0;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i++];
    if (c == '\0') return false;  // printf would stop there
    if (c != '%') continue;
    if (charAt(pattern, i) == '%') {
      ++i;
      continue;
    }
    if (!floatConversion(pattern, i)) return false;
    ++conversions;
  }
  return conversions == 1;
}

void formatWithTemplate(const std::string& pattern, double value, std::string& out) {
  if (!isFloatTemplate(pattern)) refuse(pattern);
  if (out.size() < 64) out.resize(64);
  CLocaleScope cLocaleForPrintf;
  for (;;) {
    int length = std::snprintf(out.data(), out.size(), pattern.c_str(), value);
    if (length < 0) refuse(pattern);  // a width or precision beyond what printf can produce
    if (static_cast<std::size_t>(length) < out.size()) {
      out.resize(static_cast<std::size_t>(length));
      return;
    }
    out.resize(static_cast<std::size_t>(length) + 1);
  }
}

}  // namespace gridwain
