#include "sheet/render/DateTimeFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "base/CLocale.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;
// Beyond any offset between the epochs and the years 1 to 9999, and small enough that the
// whole days convert to microseconds without overflow.
constexpr double kMaxSerialDays = 4e6;
// Printed before the template so that strftime's result is never empty and a zero return
// can only mean "buffer too small". Not after it: a directive left unfinished at the end
// ("%10") would take it in.
constexpr char kSentinel = ' ';

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

constexpr CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

constexpr std::int64_t kFirstMicrosecond = daysFromCivil(1, 1, 1) * kMicrosecondsPerDay;
constexpr std::int64_t kEndMicrosecond = daysFromCivil(10000, 1, 1) * kMicrosecondsPerDay;

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

// Whole microseconds of `days`: exact whole days plus the fraction's microseconds, rounded
// to nearest with ties to even (the whole days contribute an even number).
std::int64_t offsetMicroseconds(double days) {
  double wholeDays = std::trunc(days);
  double fractionMicroseconds = (days - wholeDays) * static_cast<double>(kMicrosecondsPerDay);
  return static_cast<std::int64_t>(wholeDays) * kMicrosecondsPerDay +
         static_cast<std::int64_t>(std::nearbyint(fractionMicroseconds));
}

// Whole seconds of a day fraction: rounded to six decimals as "%.6f" prints them, then cut.
long wholeSecondsOfDay(double fraction) {
  double seconds = fraction * 24 * 60 * 60;
  // Below .999999 the six decimals cannot round up into the next second, and taking the
  // whole part of a double is exact: no printing needed for nearly every time.
  double wholePart = std::floor(seconds);
  if (seconds >= 0 && seconds - wholePart < 0.999999) return static_cast<long>(wholePart);
  char text[32];
  auto printed = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
  long whole = 0;
  for (const char* p = text; p < printed.ptr && *p != '.'; ++p)
    whole = whole * 10 + (*p - '0');
  return whole;
}

std::tm toTm(const DateTime& moment) {
  std::tm tm{};
  tm.tm_year = moment.year - 1900;
  tm.tm_mon = moment.month - 1;
  tm.tm_mday = moment.day;
  tm.tm_hour = moment.hour;
  tm.tm_min = moment.minute;
  tm.tm_sec = moment.second;
  tm.tm_wday = moment.weekday;
  tm.tm_yday = moment.yearday;
  tm.tm_isdst = -1;
  return tm;
}

void appendDigits(int value, int width, std::string& out) {
  char digits[6];
  for (int i = width - 1; i >= 0; --i, value /= 10)
    digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, static_cast<std::size_t>(width));
}

void appendMicroseconds(int microseconds, std::string& out) {
  appendDigits(microseconds, 6, out);
}

// Prints the directives that nearly every date and time template is made of, as strftime
// prints them in the C locale; false (with `out` in any state) at any other directive.
bool formatCommonDirectives(std::string_view pattern, const DateTime& moment, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (++i == pattern.size()) return false;
    switch (pattern[i]) {
      case 'Y': {
        char digits[8];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, moment.year).ptr);
        break;
      }
      case 'y':
        appendDigits(moment.year % 100, 2, out);
        break;
      case 'm':
        appendDigits(moment.month, 2, out);
        break;
      case 'd':
        appendDigits(moment.day, 2, out);
        break;
      case 'H':
        appendDigits(moment.hour, 2, out);
        break;
      case 'M':
        appendDigits(moment.minute, 2, out);
        break;
      case 'S':
        appendDigits(moment.second, 2, out);
        break;
      case 'f':
        appendMicroseconds(moment.microsecond, out);
        break;
      case '%':
        out += '%';
        break;
      case 'z':
      case 'Z':
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<DateTime> DateTimeFormat::fromSerial(double days, bool date1904) {
  if (!std::isfinite(days) || std::fabs(days) > kMaxSerialDays) return std::nullopt;
  return fromOffset(offsetMicroseconds(days), date1904);
}

std::optional<std::int64_t> DateTimeFormat::shortSerialOffset(const ShortDecimal& serial) {
  constexpr std::size_t kMaxFractionDigits = 8;  // 10^8 divides the microseconds of a day
  if (serial.fractionDigits > kMaxFractionDigits) return std::nullopt;
  std::int64_t scale = 1;
  for (std::size_t i = 0; i < serial.fractionDigits; ++i)
    scale *= 10;
  auto digits = static_cast<std::int64_t>(serial.digits);
  std::int64_t whole = digits / scale;
  if (whole >= kShortSerialDays) return std::nullopt;
  std::int64_t micros =
      whole * kMicrosecondsPerDay + digits % scale * (kMicrosecondsPerDay / scale);
  return serial.negative ? -micros : micros;
}

std::optional<DateTime> DateTimeFormat::fromOffset(std::int64_t offset, bool date1904) {
  const std::int64_t epochDay = date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
  const std::int64_t micros = epochDay * kMicrosecondsPerDay + offset;
  if (micros < kFirstMicrosecond || micros >= kEndMicrosecond) return std::nullopt;

  const std::int64_t day = floorDivide(micros, kMicrosecondsPerDay);
  std::int64_t ofDay = micros - day * kMicrosecondsPerDay;
  const CivilDate date = civilFromDays(day);
  DateTime moment;
  moment.year = static_cast<int>(date.year);
  moment.month = date.month;
  moment.day = date.day;
  moment.microsecond = static_cast<int>(ofDay % 1'000'000);
  ofDay /= 1'000'000;
  moment.second = static_cast<int>(ofDay % 60);
  moment.minute = static_cast<int>(ofDay / 60 % 60);
  moment.hour = static_cast<int>(ofDay / 3600);
  moment.weekday =
      static_cast<int>(day + 4 - floorDivide(day + 4, 7) * 7);  // 1970-01-01 was a Thursday
  moment.yearday = static_cast<int>(day - daysFromCivil(date.year, 1, 1));
  return moment;
}

std::optional<DateTime> DateTimeFormat::timeOfDay(double days) {
  if (!std::isfinite(days)) return std::nullopt;
  // A tiny negative number gives a fraction of exactly 1, which wraps to midnight below.
  const long seconds = wholeSecondsOfDay(days - std::floor(days));
  DateTime moment;
  moment.hour = static_cast<int>(seconds / 3600 % 24);
  moment.minute = static_cast<int>(seconds / 60 % 60);
  moment.second = static_cast<int>(seconds % 60);
  return moment;
}

void DateTimeFormat::format(std::string_view pattern, const DateTime& moment, std::string& out) {
  pattern = pattern.substr(0, pattern.find('\0'));  // where strftime would stop
  if (!formatCommonDirectives(pattern, moment, out)) formatWithStrftime(pattern, moment, out);
}

void DateTimeFormat::formatWithStrftime(std::string_view pattern, const DateTime& moment,
                                        std::string& out) {
  pattern = pattern.substr(0, pattern.find('\0'));
  // Directives are read in pairs, so "%%f" stays a literal percent sign and f.
  directives_.assign(1, kSentinel);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      directives_ += pattern[i];
      continue;
    }
    const char directive = pattern[++i];
    if (directive == 'f') {
      appendMicroseconds(moment.microsecond, directives_);
    } else if (directive != 'z' && directive != 'Z') {
      directives_ += '%';
      directives_ += directive;
    }
  }

  const std::tm tm = toTm(moment);
  // Only absurd field widths make the output this much longer than the template.
  const std::size_t limit = 1024 + 256 * directives_.size();
  std::size_t size = std::max<std::size_t>(out.capacity(), 64 + 2 * directives_.size());
  for (;;) {
    out.resize(size);
    std::size_t length = strftime_l(out.data(), out.size(), directives_.c_str(), &tm, cLocale());
    if (length > 0) {
      out.resize(length);
      out.erase(0, 1);  // the sentinel
      return;
    }
    if (size >= limit) throw XlsxValueError("Error: potential invalid date format.");
    size *= 2;
  }
}

}  // namespace gridwain
