/*
 * Checks the functions that turn the text given for an option into its final form or refuse it.
 * Three of them map text to text and share one table-driven check, which expects either a result
 * or an InvalidOptionValue with that option's fixed message. Quoting gives an enumeration value
 * instead, so its test does the same by hand.
 */
#include <gtest/gtest.h>

#include "gridwain/errors.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"
#include "options/OptionValues.h"

namespace gridwain {
namespace {

using Normaliser = std::string (*)(const std::string&);

// A text as given on the command line and what it must become.
struct ValueCase {
  std::string given;
  std::optional<std::string> result;  // absent: invalid
};

// Runs each row through `normalise`; a row without a result must throw, and `message` must be the
// whole text of the error.
void checkTable(Normaliser normalise, const std::string& message,
                const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE("given [" + c.given + "]");
    if (c.result) {
      EXPECT_EQ(normalise(c.given), *c.result);
      continue;
    }
    try {
      normalise(c.given);
      ADD_FAILURE() << "accepted";
    } catch (const InvalidOptionValue& error) {
      // One side is a std::string, so this compares the characters and not the pointers.
      EXPECT_EQ(error.what(), message);
    }
  }
}

// An empty optional, named so that refused rows stand out in the tables.
const std::optional<std::string> kInvalid;

// A single UTF-8 character stands for itself, so "x" and "t" are plain letters. An x followed by
// decimal digits is a character code: x59 is the semicolon, and x8364 is U+20AC, written as three
// bytes. Codes end at 1114111, leave out the surrogates, and allow leading zeros but no sign,
// space or hexadecimal digit. Names such as "tab" are matched in lower case only.
TEST(OptionValuesTest, Delimiter) {
  checkTable(normaliseDelimiter, "error: invalid delimiter",
             {
                 {",", ","},
                 {"x", "x"},
                 {"t", "t"},
                 {" ", " "},
                 {"\t", "\t"},
                 {"\xC3\xA9", "\xC3\xA9"},  // é: one character of two bytes
                 {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                 {"tab", "\t"},
                 {"\\t", "\t"},
                 {"comma", ","},
                 {"x59", ";"},
                 {"x09", "\t"},
                 {"x00000059", ";"},
                 {"x0", std::string(1, '\0')},
                 {"x8364", "\xE2\x82\xAC"},         // €
                 {"x1114111", "\xF4\x8F\xBF\xBF"},  // the highest code
                 {"", kInvalid},
                 {";;", kInvalid},
                 {"TAB", kInvalid},
                 {"xyz", kInvalid},
                 {"x-1", kInvalid},
                 {"x+59", kInvalid},
                 {"x 59", kInvalid},
                 {"x59 ", kInvalid},
                 {"x5a", kInvalid},
                 {"x1114112", kInvalid},
                 {"x99999999999999999999", kInvalid},
                 {"x55296", kInvalid},  // U+D800, a surrogate: no UTF-8 form
                 {"x57343", kInvalid},  // U+DFFF
                 {"\xE9", kInvalid},    // a lone Latin-1 byte is no UTF-8 character
                 {"\xC3", kInvalid},    // a cut sequence
             });
}

// Carriage returns are accepted only when spelled with backslashes; a newline also passes as the
// character itself, which is the form of the parser's default.
TEST(OptionValuesTest, LineTerminator) {
  checkTable(normaliseLineTerminator, "error: invalid line terminator",
             {
                 {"\n", "\n"},
                 {"\\n", "\n"},
                 {"\\r", "\r"},
                 {"\\r\\n", "\r\n"},
                 {"\r", kInvalid},
                 {"\r\n", kInvalid},
                 {"", kInvalid},
                 {"\\n\\r", kInvalid},
                 {"crlf", kInvalid},
             });
}

// Besides the empty text, a delimiter is exactly eight hyphens, a spelled form feed, or a decimal
// code. Seen literally, a form feed is refused, though \f and x12 both produce one.
TEST(OptionValuesTest, SheetDelimiter) {
  checkTable(normaliseSheetDelimiter, "error: invalid sheet delimiter",
             {
                 {"--------", "--------"},
                 {"", ""},
                 {"\\f", "\f"},
                 {"x12", "\f"},
                 {"x07", "\a"},
                 {"x61", "="},  // decimal: an equals sign, which is refused when given as itself
                 {"=", kInvalid},
                 {"x", kInvalid},
                 {"\f", kInvalid},
                 {"-", kInvalid},
                 {"---------", kInvalid},
                 {"xab", kInvalid},
                 {"x1114112", kInvalid},
                 {"x55296", kInvalid},
             });
}

// Names must match exactly: capitals, a leading space and an empty text are refused.
TEST(OptionValuesTest, Quoting) {
  EXPECT_EQ(normaliseQuoting("none"), Quoting::none);
  EXPECT_EQ(normaliseQuoting("minimal"), Quoting::minimal);
  EXPECT_EQ(normaliseQuoting("nonnumeric"), Quoting::nonnumeric);
  EXPECT_EQ(normaliseQuoting("all"), Quoting::all);
  for (const char* given : {"ALL", "Minimal", " all", "", "quote_all"}) {
    SCOPED_TRACE(given);
    try {
      normaliseQuoting(given);
      ADD_FAILURE() << "accepted";
    } catch (const InvalidOptionValue& error) {
      // Both sides are C strings here, so EXPECT_EQ would compare their addresses.
      EXPECT_STREQ(error.what(), "error: invalid quoting");
    }
  }
}

}  // namespace
}  // namespace gridwain
