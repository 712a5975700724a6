/*
 * Pins down how a number format code is interpreted: which texts count as decimals, which
 * strftime-like template a date code yields, which type a cell's text gets, and how many decimals
 * are printed. The matcher comparison uses regular expressions as its reference, and the other
 * tests use literal expectations. Many rows record surprising results that follow from the order
 * or looseness of the rules, so tidying a rule is likely to change one of them.
 */
#include "sheet/render/NumberFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Regex.h"
#include "sheet/render/NumberText.h"

namespace gridwain {
namespace {

// The hand-written matchers must agree with the patterns they replace, run through PCRE2
// ("\d" written [0-9]: only ASCII digits count).
TEST(NumberFormatTextMatchers, AgreeWithTheirPatterns) {
  const Regex unsignedDecimal("^[0-9]+(\\.[0-9]+)?$");
  // The point is unescaped here and in the next pattern, so it stands for one character other than
  // a line feed: 1,5 and 1-2 and 1a2 all match.
  const Regex signedDecimal("^-?[0-9]+(.[0-9]+)?$");
  // The exponent takes a minus but no plus. Even 1e5e5 matches: the loose dot takes the first e,
  // and the second e5 is the exponent.
  const Regex scientificDecimal("^-?[0-9]+(.[0-9]+)?([eE]-?[0-9]+)?$");
  const std::vector<std::string> texts = {
      "",
      "0",
      "12",
      "007",
      "1.5",
      "1.",
      ".5",
      "-",
      "-1",
      "-1.5",
      "--1",
      "-.5",
      "1-2",
      "1,5",
      "1.2.3",
      "1..2",
      "12a",
      "a12",
      "1a2",
      "1\xE2\x82\xAC"
      "5",
      "1\xC3\xA9",
      "1\n",
      "1\n\n",
      "1.5\n",
      "\n",
      "1\n5",
      "1\r",
      " 1",
      "1 ",
      "1e5",
      "1E-5",
      "1e+5",
      "1e",
      "1e-",
      "1e-x",
      "1ee5",
      "1ex5",
      "1e5e5",
      "1.5e-3",
      "1.5E3x",
      "-1.2e-3\n",
      "1,5e3",
      "1e5\n\n",
      "1.e5",
      "0x10",
      "inf",
      "nan",
      "1_0",
      "\xD9\xA1",
      "1\xD9\xA1",
      "-1-2",
      "1-2e-3",
      "1.5-3",
      "12345678901234567890.5",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE("text: \"" + text + "\"");
    EXPECT_EQ(isUnsignedDecimal(text), unsignedDecimal.matchesAtStart(text));
    EXPECT_EQ(isSignedDecimal(text), signedDecimal.matchesAtStart(text));
    EXPECT_EQ(isScientificDecimal(text), scientificDecimal.matchesAtStart(text));
  }
}

// The euro sign is three bytes in UTF-8, so a matcher that stepped by bytes would refuse the first
// text; two signs are two code points and must fail.
TEST(NumberFormatTextMatchers, DotIsOneCodePointAndDollarAllowsOneFinalLineFeed) {
  EXPECT_TRUE(
      isSignedDecimal("1\xE2\x82\xAC"
                      "5"));  // a euro sign between the runs
  EXPECT_FALSE(
      isSignedDecimal("1\xE2\x82\xAC\xE2\x82\xAC"
                      "5"));
  EXPECT_TRUE(isUnsignedDecimal("1.5\n"));
  EXPECT_FALSE(isUnsignedDecimal("1.5\n\n"));
  EXPECT_FALSE(isSignedDecimal("1\n5"));
}

TEST(NumberFormatDateTemplate, DerivedByTheReplacementsInOrder) {
  struct Case {
    std::string code;
    std::string dateTemplate;
  };
  const std::vector<Case> cases = {
      {"mm-dd-yy", "%m-%d-%y"},
      {"d-mmm-yy", "%d-%b-%y"},
      {"h:mm am/pm", "%I:%M %p"},
      {"m/d/yy h:mm", "%m/%d/%y %I:%M"},
      {"yyyy-mm-dd hh:mm:ss", "%Y-%m-%d %H:%M:%S"},
      {"[$-409]mmmm d, yyyy;@", "%B %d, %Y"},
      {"dddd, mmmm dd, yyyy", "%d, %B %d, %Y"},
      {"ddd", "%d%d"},
      {"mmm-yy", "%b-%y"},
      {"s y", "s y"},  // single s and y are printed as they are
      {"[$-f800]dddd", "%d"},
      {"[$-409]]yyyy", "%Y"},                 // the run takes "]" and gives back to the last one
      {"[$-409]yyyy]", ""},                   // ... which here is the very end
      {"[$-ja-jp]yy", "[$-ja-jp]%y"},         // "-" is not in A-z0-9: nothing removed
      {"[$-409]d [$-409]d", "%d [$-409]%d"},  // only the first tag goes
      {"[$-409]", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberFormat(c.code).dateTemplate(), c.dateTemplate) << c.code;
}

// The value can matter as well as the code: under yyyy-mm-dd, 0.5 is a time, 1 is a date and -1 is
// a float. Under mm-dd-yy the same 0.5 stays a date.
TEST(NumberFormatClassify, RulesInOrder) {
  struct Case {
    std::string code;
    std::string text;
    // Lets exponent notation count as a float: 1.5E-3 under "# ?/?" is none without it and a float
    // with it. 1E+20 stays none either way, in line with the scientific pattern above, which has
    // no plus.
    bool scifloat;
    FormatType expected;
  };
  const std::vector<Case> cases = {
      {"general", "abc", false, FormatType::float_},  // a FORMATS row decides whatever the text
      {"0.00%", "0.256", false, FormatType::percentage},
      {"h:mm am/pm", "0.5", false, FormatType::date},
      {"mm-dd-yy", "0.5", false, FormatType::date},
      {"[h]:mm:ss", "1.5", false, FormatType::time},
      {"yyyy-mm-dd", "45000", false, FormatType::date},
      {"yyyy-mm-dd", "1", false, FormatType::date},
      {"yyyy-mm-dd", "0.5", false, FormatType::time},
      {"yyyy-mm-dd", "0.99999999999999999999", false, FormatType::date},  // reads as 1
      {"yyyy-mm-dd", "-1", false, FormatType::float_},
      {"yyyy-mm-dd", "x", false, FormatType::none},
      {"[red]0.00", "1.5", false, FormatType::float_},  // "red" holds a d, but inside brackets
      {"[red]yyyy", "45000", false, FormatType::float_},
      {"0.000", "1,5", false, FormatType::float_},
      {"0.0%", "0.256", false, FormatType::float_},
      {"# ?/?", "1.5E-3", false, FormatType::none},
      {"# ?/?", "1.5E-3", true, FormatType::float_},
      {"# ?/?", "1E+20", true, FormatType::none},
      {"Y", "45000", false, FormatType::date},
      {"0\nyyyy", "45000", false, FormatType::float_},    // letters after a line feed do not count
      {"yyyy\n[red]", "45000", false, FormatType::date},  // nor do brackets
      {"@", "abc", false, FormatType::float_},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberFormat(c.code).classify(c.text, c.scifloat), c.expected)
        << c.code << " / " << c.text;
}

// Counts characters, not digit places: 0.00;[red]-0.00 gives 10 for "00;[red]-0", and 0.00e+00
// gives 6 for "00e+00". A percent sign adds two, so 0.0% gives 3.
TEST(NumberFormatFixedDecimals, CountsFromThePointToTheNext) {
  struct Case {
    std::string code;
    // Empty when the code gives no fixed count, which includes #,##0.00 although it has a point.
    std::optional<int> decimals;
  };
  const std::vector<Case> cases = {
      {"0.00", 2},
      {"0.0", 1},
      {"0.0%", 3},
      {"0.00;[red]-0.00", 10},
      {"0.00e+00", 6},
      {"0.0.0", 1},
      {"0.0 \xE2\x82\xAC", 3},  // characters, not bytes
      {"#,##0.00", std::nullopt},
      {"general", std::nullopt},
      {"0", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberFormat(c.code).fixedDecimals(), c.decimals) << c.code;
}

}  // namespace
}  // namespace gridwain
