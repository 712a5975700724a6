#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sheet/render/NumberText.h"

namespace gridwain {

// A moment of the proleptic Gregorian calendar, years 1 to 9999, to the microsecond.
struct DateTime {
  int year = 1900;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  int weekday = 1;  // 0 is Sunday; 1900-01-01 was a Monday
  int yearday = 0;  // 0 is 1 January
};

// Turns spreadsheet serial numbers into date-times and prints them with strftime templates
// in the C locale.
class DateTimeFormat {
 public:
  // The moment `days` after 1899-12-30, or after 1904-01-01 for the 1904 date system; absent
  // when `days` is not finite or the moment falls outside the years 1 to 9999.
  static std::optional<DateTime> fromSerial(double days, bool date1904);
  // The same for an offset from the epoch in whole microseconds.
  static std::optional<DateTime> fromOffset(std::int64_t offset, bool date1904);
  // The offset fromSerial gives a short decimal serial, worked out by integers, when it is
  // below kShortSerialDays days with at most 8 fraction digits: its exact microseconds are
  // whole, and the double's error stays under a third of a microsecond, so fromSerial's
  // rounding lands on them. Absent for any other serial.
  static constexpr std::int64_t kShortSerialDays = 1 << 16;
  static std::optional<std::int64_t> shortSerialOffset(const ShortDecimal& serial);
  // The time of day that the fraction of `days` gives, on 1900-01-01, to the whole second;
  // absent when `days` is not finite.
  static std::optional<DateTime> timeOfDay(double days);

  // Replaces `out` with `moment` printed through the strftime template `pattern`, where "%f"
  // gives six digits of microseconds and "%z" and "%Z" give nothing (there is no time zone).
  // Templates of the common numeric directives are printed by hand, the rest by strftime.
  void format(std::string_view pattern, const DateTime& moment, std::string& out);
  // The same, always through strftime.
  void formatWithStrftime(std::string_view pattern, const DateTime& moment, std::string& out);

 private:
  std::string directives_;  // `pattern` as handed to strftime, reused between calls
};

}  // namespace gridwain
