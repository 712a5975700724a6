/*
 * Checks how day serials become calendar moments and how moments become text through strftime-like
 * templates. fromSerial counts from an epoch chosen by a flag, while timeOfDay keeps only the
 * time; both return an absent result for input they cannot represent. Their moments then go into
 * format, whose output is compared with fixed strings and with a second route that leaves the
 * printing to strftime.
 */
#include "sheet/render/DateTimeFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain {
namespace {

// Puts all fields into one string, so a mismatch shows the whole moment. Weekdays count from
// Sunday as 0 and days of the year from 0, as in struct tm: 2023-03-15 is w3 y73.
std::string show(const DateTime& moment) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d w%d y%d", moment.year,
                moment.month, moment.day, moment.hour, moment.minute, moment.second,
                moment.microsecond, moment.weekday, moment.yearday);
  return text;
}

TEST(DateTimeFromSerial, ExactMicrosecondsFromTheEpoch) {
  struct Case {
    double days;
    bool date1904;
    std::string moment;
  };
  // Near the upper end a double steps by about 40 microseconds, which is why 2958465.9999999 gives
  // 59.991350 seconds and not 59.991360.
  const std::vector<Case> cases = {
      {45000.75, false, "2023-03-15 18:00:00.000000 w3 y73"},
      {45000.75, true, "2027-03-16 18:00:00.000000 w2 y74"},
      {0, false, "1899-12-30 00:00:00.000000 w6 y363"},
      {0, true, "1904-01-01 00:00:00.000000 w5 y0"},
      {-1, false, "1899-12-29 00:00:00.000000 w5 y362"},
      {-0.25, false,
       "1899-12-29 18:00:00.000000 w5 y362"},  // whole days toward zero, then the fraction
      {60, false, "1900-02-28 00:00:00.000000 w3 y58"},
      {61, false, "1900-03-01 00:00:00.000000 w4 y59"},
      {0.5, false, "1899-12-30 12:00:00.000000 w6 y363"},
      {1.0 / 3, false, "1899-12-30 08:00:00.000000 w6 y363"},
      {0x1p-14, false, "1899-12-30 00:00:05.273438 w6 y363"},  // 5273437.5 µs: half to even, up
      {3 * 0x1p-14, false,
       "1899-12-30 00:00:15.820312 w6 y363"},  // 15820312.5 µs: half to even, down
      {-693593, false, "0001-01-01 00:00:00.000000 w1 y0"},
      {2958465.9999999, false, "9999-12-31 23:59:59.991350 w5 y364"},
  };
  for (const Case& c : cases) {
    auto moment = DateTimeFormat::fromSerial(c.days, c.date1904);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(moment) << c.days;
    EXPECT_EQ(show(*moment), c.moment) << c.days;
  }
}

// -693593 is the first day that fits; at -693593.5 the half day is taken off it and falls before
// year 1. At the other end 2958466 would be 10000-01-01, and with the 1904 epoch that day comes
// 1462 serials earlier, at 2957004.
TEST(DateTimeFromSerial, AbsentOutsideYearsOneTo9999) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double days : {-693593.5, -693594.0, 2958466.0, 1e10, -1e300, inf, -inf, std::nan("")})
    EXPECT_FALSE(DateTimeFormat::fromSerial(days, false)) << days;
  EXPECT_FALSE(DateTimeFormat::fromSerial(2957004.0, true));  // 10000-01-01 after 1904
}

TEST(DateTimeTimeOfDay, SecondsRoundedToSixDecimalsThenCut) {
  struct Case {
    double days;
    int hour, minute, second;
  };
  const std::vector<Case> cases = {
      {0.5, 12, 0, 0},
      {0.7, 16, 48, 0},
      {1.75, 18, 0, 0},
      {-0.25, 18, 0, 0},
      {0.999999999, 23, 59, 59},
      {0.999999999999, 0, 0, 0},
      {-1e-20, 0, 0, 0},
      {1e300, 0, 0, 0},
      {0.0000115740740740, 0, 0, 1},      // 0.99999999999936 seconds rounds to 1.000000
      {1.1574067129629629e-05, 0, 0, 0},  // 0.9999994 seconds rounds to 0.999999
  };
  for (const Case& c : cases) {
    auto moment = DateTimeFormat::timeOfDay(c.days);
    ASSERT_TRUE(moment) << c.days;
    EXPECT_EQ(std::vector<int>({moment->hour, moment->minute, moment->second}),
              std::vector<int>({c.hour, c.minute, c.second}))
        << c.days;
    // The first ten characters of show are the date: a time alone carries 1900-01-01, a Monday.
    EXPECT_EQ(show(*moment).substr(0, 10), "1900-01-01");
    EXPECT_EQ(moment->weekday, 1);
  }
  EXPECT_FALSE(DateTimeFormat::timeOfDay(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(DateTimeFormat::timeOfDay(std::nan("")));
}

TEST(DateTimeFormatTemplates, StrftimeInTheCLocaleWithMicrosecondsAndNoZone) {
  DateTime moment = *DateTimeFormat::fromSerial(45000.75 + 0.5 / 86400, false);  // 18:00:00.500000
  DateTime midnight = *DateTimeFormat::fromSerial(45000, false);
  struct Case {
    std::string pattern;
    DateTime moment;
    std::string out;
  };
  // The explicit length of 5 keeps the NUL inside the pattern; a string built from the bare
  // literal would end there.
  const std::vector<Case> cases = {
      {"%Y-%m-%d %H:%M:%S", moment, "2023-03-15 18:00:00"},
      {"%S.%f", moment, "00.500000"},
      {"%y %b %B %a %A %p %j", moment, "23 Mar March Wed Wednesday PM 074"},
      {"%I:%M %p", midnight, "12:00 AM"},
      {"[%z%Z]", moment, "[]"},
      {"%%f %%z 100%%", moment, "%f %z 100%"},
      {"%", moment, "%"},
      {"50%", moment, "50%"},
      {"", moment, ""},
      {std::string("%Y\0%m", 5), moment, "2023"},  // strftime stops at a NUL
      {"  %d  ", moment, "  15  "},                // given templates are not trimmed
      {"%10", moment, "       %10"},               // unfinished directives pad what they hold
      {"x%8", moment, "x      %8"},
      {"%Y%010", moment, "2023000000%010"},
      {std::string(200, 'x') + "%Y", moment, std::string(200, 'x') + "2023"},
      {"%d.%m.%Y %H:%M:%S", *DateTimeFormat::timeOfDay(0.75), "01.01.1900 18:00:00"},
      {"%a %f", *DateTimeFormat::timeOfDay(0.75), "Mon 000000"},
  };
  DateTimeFormat format;
  // Filled beforehand and reused for each case, so the empty template also shows that format
  // replaces old content.
  std::string out = "previous";
  for (const Case& c : cases) {
    format.format(c.pattern, c.moment, out);
    EXPECT_EQ(out, c.out) << '"' << c.pattern << '"';
  }
}

// The common directives are printed by hand: exactly as strftime prints them, on templates
// of every directive the hand path knows and of some it leaves to strftime.
TEST(DateTimeFormatTemplates, HandPrintedDirectivesMatchStrftime) {
  const std::vector<std::string> patterns = {"%Y-%m-%d",     "%Y-%m-%d %H:%M:%S",
                                             "%d/%m/%y",     "%H:%M",
                                             "%H:%M:%S.%f",  "%m-%d-%y",
                                             "%Y%m%d%H%M%S", "[%z%Z] 100%% %%Y",
                                             "ü %Y 日",      "",
                                             "no directive", "%",
                                             "50%",          std::string("%d\0%m", 5),
                                             "%-d.%m",       "%e %b %j %I %p",
                                             "%Ey %Od %a"};
  // A fixed seed makes a failure repeat with the same serials.
  std::mt19937 random(7);
  std::vector<DateTime> moments = {*DateTimeFormat::timeOfDay(0.999999)};
  std::vector<double> serials = {-693593, -693592.5, 1, 60.25, 2958465.999999};  // years 1 to 9999
  for (int i = 0; i < 300; ++i)
    serials.push_back(std::uniform_real_distribution<double>(-693593, 2958465)(random));
  for (double serial : serials) {
    // Serials close to the end of 9999 pass the limit once the 1904 epoch is applied, so absent
    // moments are skipped.
    for (bool date1904 : {false, true})
      if (auto moment = DateTimeFormat::fromSerial(serial, date1904)) moments.push_back(*moment);
  }
  // 305 serials under two epochs and the one time of day give at most 611 moments; the check makes
  // sure that skipping has not thinned out the comparison.
  ASSERT_GT(moments.size(), 600u);
  DateTimeFormat format;
  std::string by_hand, by_strftime;
  for (const std::string& pattern : patterns) {
    for (const DateTime& moment : moments) {
      format.format(pattern, moment, by_hand);
      format.formatWithStrftime(pattern, moment, by_strftime);
      // Stops at the first difference, since 17 patterns over some 600 moments could otherwise
      // flood the output.
      ASSERT_EQ(by_hand, by_strftime) << '"' << pattern << "\" " << show(moment);
    }
  }
}

TEST(DateTimeFormatTemplates, LongOutputsGrowTheBuffer) {
  DateTimeFormat format;
  std::string out;
  std::string pattern;
  for (int i = 0; i < 300; ++i)
    pattern += "%B ";
  format.format(pattern, *DateTimeFormat::fromSerial(45000, false), out);
  // 300 times "March " makes 1800 characters, twice the length of the pattern.
  EXPECT_EQ(out.size(), 300u * 6);
  EXPECT_EQ(out.substr(0, 12), "March March ");
}

}  // namespace
}  // namespace gridwain
