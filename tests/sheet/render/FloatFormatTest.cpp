/*
 * Checks how text is read as a double and how a double is printed again: with fixed decimals, with
 * trailing zeros trimmed, or through a printf-style template. Most tests walk a table of cases,
 * while two fixed-decimal tests take snprintf as the reference instead and compare every digit.
 * The formatters write to a string that the tests reuse from case to case, so each call has to
 * replace what the previous one left.
 */
#include "sheet/render/FloatFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "sheet/render/NumberText.h"

namespace gridwain {
namespace {

// A number too large becomes a signed infinity and one too small becomes zero, rather than no
// value. Spelled-out inf and nan and the hexadecimal 0x10, which strtod would take, are refused.
TEST(FloatFormatParseNumber, DecimalNotationOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5},
      {" \t1.5\n", 1.5},
      {"+2", 2.0},
      {"-.5", -0.5},
      {"1.", 1.0},
      {"1.5E-3", 0.0015},
      {"1e+2", 100.0},
      {"0.1", 0.1},
      {"1e999", inf},
      {"-1e999", -inf},
      {"1e-400", 0.0},
      {std::string(400, '9'), inf},
      {"", std::nullopt},
      {" ", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5.3", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"infinity", std::nullopt},
      {"1_0", std::nullopt},
      {"1 2", std::nullopt},
      {"\xC2\xA0"
       "1",
       std::nullopt},  // only ASCII white space surrounds a number
      {"#N/A", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(FloatFormatFixed, PrintsLikePrintf) {
  struct Case {
    double value;
    int decimals;
    std::string fixed;
  };
  const std::vector<Case> cases = {
      {3.14159265, 6, "3.141593"},
      {2.5, 2, "2.50"},
      {0.125, 2, "0.12"},  // an exact half goes to even
      {0.375, 2, "0.38"},
      {-0.0, 6, "-0.000000"},
      {1e20, 6, "100000000000000000000.000000"},
      {0.256, 3, "0.256"},
      {2.0, 0, "2"},
      {std::numeric_limits<double>::infinity(), 6, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  // Starts non-empty so that a formatter that appended would fail on the first case.
  std::string out = "previous";
  for (const Case& c : cases) {
    formatFixed(c.value, c.decimals, out);
    EXPECT_EQ(out, c.fixed) << c.value;
  }
}

TEST(FloatFormatFixed, SameDigitsAsPrintfForExtremeValues) {
  std::string out;
  // Room for the longest case: -1.7976931348623157e308 has 309 integer digits, and the sign,
  // point, 20 decimals and terminator bring it to 332 bytes.
  char expected[400];
  // Digits must come from the exact binary value: 2.675 is stored slightly below its decimal, so
  // two decimals give 2.67.
  for (double value : {1e300, -1.7976931348623157e308, 5e-324, 0.1, 2.675, 1e22, 123456789.125}) {
    for (int decimals : {0, 2, 6, 20}) {
      std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
      formatFixed(value, decimals, out);
      EXPECT_EQ(out, expected) << value << " " << decimals;
    }
  }
}

// Small magnitudes are printed by integer arithmetic: it must give printf's digits for
// every value, near rounding midpoints above all.
TEST(FloatFormatFixed, SameDigitsAsPrintfOnRandomAndMidpointValues) {
  // The fixed seed repeats the sequence from run to run, so a failure can be reproduced.
  std::mt19937_64 random(20261216);
  std::vector<double> values = {0.0,       -0.0,      0.5,       1.5,      2.5,
                                0.125,     0.375,     1e-7,      5e-7,     4.9999999e-7,
                                0.0000005, 0.9999995, 1.0000005, 123456.5, 1125899906842623.5,
                                1e15,      1e16,      3e8 + 0.5};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    // The exponent, not the value, is drawn evenly, from -10 up to 14; drawing the value evenly
    // would almost never give a small one.
    double magnitude = std::pow(10.0, unit(random) * 24 - 10);
    double value = (random() & 1 ? -1 : 1) * magnitude * unit(random);
    values.push_back(value);
    // Values a hair from a midpoint of some number of decimals.
    int decimals = static_cast<int>(random() % 8);
    // For 3.14159 and 2 decimals: floor(314.159) + 0.5 is 314.5, which gives 3.145, halfway
    // between 3.14 and 3.15.
    double midpoint =
        (std::floor(value * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
    values.push_back(midpoint);
    // A neighbouring double is so close to the midpoint that scaling it in floating point can
    // round to the tie and lose the direction.
    values.push_back(std::nextafter(midpoint, 0.0));
    values.push_back(std::nextafter(midpoint, 1e300));
  }
  std::string out;
  char expected[400];
  for (double value : values) {
    for (int decimals : {0, 1, 2, 3, 6, 8}) {
      std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
      formatFixed(value, decimals, out);
      // Stops at the first mismatch, as some 800,000 values at six precisions could otherwise
      // flood the log; hexfloat shows the exact value.
      ASSERT_EQ(out, expected) << std::hexfloat << value << " " << decimals;
    }
  }
}

// The result is that of six decimals, rounded first and then cut: 1.500000 becomes 1.5, and
// -0.0000001 rounds to -0.000000 and keeps its sign as -0.
TEST(FloatFormatTrimmed, DropsTrailingZerosThenThePoint) {
  struct Case {
    double value;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {3.14159265, "3.141593"},
      {100, "100"},
      {-0.0000001, "-0"},
      {1.5, "1.5"},
      {0, "0"},
      {1234.5, "1234.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  std::string out;
  for (const Case& c : cases) {
    formatTrimmed(c.value, out);
    EXPECT_EQ(out, c.trimmed) << c.value;
  }
}

// A star would make printf read an int that is not passed, and %Lf a long double. Width and
// precision may each reach 4096, and overlong digit runs must be refused too.
TEST(FloatFormatTemplate, AcceptsExactlyOneFloatConversion) {
  struct Case {
    std::string pattern;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"%f", true},
      {"%.2f", true},
      {"%+08.3f", true},
      {"%- #0+12.4e", true},
      {"%G", true},
      {"%.f", true},
      {"%10F", true},
      {"%.4f%%", true},
      {"%% %g %%", true},
      {"value: %E!", true},
      {"", false},
      {"text", false},
      {"%f %f", false},
      {"%d", false},
      {"%s", false},
      {"%*f", false},
      {"%.*f", false},
      {"%lf", false},
      {"%Lf", false},
      {"%f%", false},
      {"%", false},
      {"%%", false},
      {"%1$f", false},
      {"%'f", false},
      {"%.2.3f", false},
      {std::string("%f\0x", 4), false},
      {"%4096.4096f", true},
      {"%4097f", false},
      {"%.4097f", false},
      {"%999999999f", false},
      {"%.99999999999999999999999f", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isFloatTemplate(c.pattern), c.accepted) << '"' << c.pattern << '"';
}

TEST(FloatFormatTemplate, PrintsThroughAnAcceptedTemplate) {
  struct Case {
    std::string pattern;
    double value;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"%.2f", 3.14159, "3.14"},
      {"%.2e", 0.0015, "1.50e-03"},
      {"%+08.3f", 2.5, "+002.500"},
      {"%g", 1e20, "1e+20"},
      {"%.1f%%", 25.0, "25.0%"},
      {"[%-6.1f]", 2.0, "[2.0   ]"},
      {"%F", std::numeric_limits<double>::infinity(), "INF"},
      {"%300.1f", 1.0, std::string(297, ' ') + "1.0"},  // longer than any first guess of the size
  };
  std::string out;
  for (const Case& c : cases) {
    formatWithTemplate(c.pattern, c.value, out);
    EXPECT_EQ(out, c.out) << c.pattern;
  }
}

TEST(FloatFormatTemplate, RefusedTemplateNamedInTheError) {
  std::string out;
  try {
    formatWithTemplate("%f and %f", 1.0, out);
    // Without this, a call that returned normally would let the test pass.
    FAIL() << "no error";
  } catch (const XlsxValueError& error) {
    EXPECT_STREQ(error.what(), "Error: invalid float format \"%f and %f\".");
  }
}

}  // namespace
}  // namespace gridwain
