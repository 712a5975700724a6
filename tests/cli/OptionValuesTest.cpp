/*
 * Checks how option words become converter settings, in two layers. The table tests call the
 * normalise functions directly, with accepted spellings paired with their results and refused ones
 * with a fixed message. The CommandLineTest cases go through the option parser and makeInvocation,
 * so they also cover defaults, the order of checks and how options affect each other. In both
 * layers a bad value shows itself as InvalidOptionValue, whose text is compared in full.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "cli/CommandLineErrors.h"
#include "cli/GridwainCommand.h"
#include "cli/OptionParser.h"
#include "cli/OptionValues.h"

namespace gridwain {
namespace {

using Normaliser = std::string (*)(const std::string&);

// One row of a table: the word as typed, and the value it must turn into.
struct ValueCase {
  std::string given;
  std::optional<std::string> result;  // absent: invalid
};

// Runs each row through one normaliser. A row with a result must return it; a row without one must
// throw InvalidOptionValue with the given message, which is the same for the whole table. Another
// exception type is not caught here and fails the test.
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
      // Reached only when the call above did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const InvalidOptionValue& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

const std::optional<std::string> kInvalid;

// A delimiter is one UTF-8 character, a named form, or x and a decimal code. A lone x is the
// letter itself, while x59 is code 59, a semicolon. Leading zeros are allowed, but signs, spaces
// and hex digits are not. Code 8364 is U+20AC and comes out as the three bytes E2 82 AC; 1114111
// is U+10FFFF, so 1114112 is refused.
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

// The escapes are two typed characters, a backslash and a letter. A real newline is accepted as
// itself, but a real carriage return is refused and has to be written as an escape.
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

// Here the empty string is valid. Apart from it, only the line of eight hyphens, the \f escape and
// x codes are taken: seven hyphens too few or one too many is refused, and so is a real form feed.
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

// Returns an enum value instead of a string, so checkTable does not fit and the loop is written
// out. The names are matched exactly, with no folding of case and no trimming of spaces.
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
      // Both sides are C strings, so EXPECT_STREQ is needed to compare the text and not the
      // pointers.
      EXPECT_STREQ(error.what(), "error: invalid quoting");
    }
  }
}

// Takes the words without the program name and runs the same two steps for each test below: parse
// against the option table, then build the invocation. Invalid values surface as exceptions from
// this call.
Invocation invocationOf(const std::vector<std::string>& words) {
  return makeInvocation(OptionParser(gridwainCommand()).parse(words).arguments);
}

// The words stand in the reverse of the check order, so reporting the first bad word typed would
// fail. Each case drops the option reported before it, which uncovers the next one: delimiter,
// quoting, line terminator, sheet delimiter.
TEST(CommandLineTest, TheFirstInvalidValueInCheckOrderIsReported) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-p", "=", "-l", "crlf", "-q", "ALL", "-d", ";;", "in"}, "error: invalid delimiter"},
      {{"-p", "=", "-l", "crlf", "-q", "ALL", "in"}, "error: invalid quoting"},
      {{"-p", "=", "-l", "crlf", "in"}, "error: invalid line terminator"},
      {{"-p", "=", "in"}, "error: invalid sheet delimiter"},
  };
  for (const auto& [words, message] : cases) {
    try {
      invocationOf(words);
      ADD_FAILURE() << message << " not reported";
    } catch (const InvalidOptionValue& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Gives each option a value that differs from its default where the default is tested below, so a
// key that was not carried over shows up. The list options -I, -E and --ignore-formats take words
// until the next option; the -- ends the last list, or in.xlsx would be read as another format.
TEST(CommandLineTest, SetsEveryConverterKeyFromItsOption) {
  Invocation invocation = invocationOf({"-d",
                                        "x59",
                                        "-q",
                                        "all",
                                        "-p",
                                        "\\f",
                                        "-f",
                                        "%d",
                                        "-t",
                                        "%H",
                                        "--floatformat",
                                        "%.1f",
                                        "--sci-float",
                                        "-i",
                                        "--skipemptycolumns",
                                        "-e",
                                        "--no-line-breaks",
                                        "--hyperlinks",
                                        "-I",
                                        "a",
                                        "b",
                                        "-E",
                                        "c",
                                        "--exclude_hidden_sheets",
                                        "-m",
                                        "-c",
                                        "latin1",
                                        "-l",
                                        "\\r\\n",
                                        "--ignore-formats",
                                        "date",
                                        "float",
                                        "--",
                                        "in.xlsx",
                                        "out.csv"});
  const ConverterOptions& o = invocation.options;
  EXPECT_EQ(o.delimiter, ";");
  EXPECT_EQ(o.quoting, Quoting::all);
  EXPECT_EQ(o.sheetdelimiter, "\f");
  EXPECT_EQ(o.dateformat, "%d");
  EXPECT_EQ(o.timeformat, "%H");
  EXPECT_EQ(o.floatformat, "%.1f");
  EXPECT_TRUE(o.scifloat);
  EXPECT_TRUE(o.skip_empty_lines);
  EXPECT_TRUE(o.skip_trailing_columns);
  EXPECT_TRUE(o.escape_strings);
  EXPECT_TRUE(o.no_line_breaks);
  EXPECT_TRUE(o.hyperlinks);
  EXPECT_EQ(o.include_sheet_pattern, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.exclude_sheet_pattern, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(o.exclude_hidden_sheets);
  EXPECT_TRUE(o.merge_cells);
  EXPECT_EQ(o.outputencoding, "latin1");
  EXPECT_TRUE(o.encode_streams);  // a given -c applies to standard output too
  EXPECT_EQ(o.lineterminator, "\r\n");
  EXPECT_EQ(o.ignore_formats, (std::vector<std::string>{"date", "float"}));
  EXPECT_EQ(invocation.infile, "in.xlsx");
  EXPECT_EQ(invocation.outfile, "out.csv");
}

// Only the input and an empty output word are given, so the remaining values are the command's
// defaults. The include pattern matches any sheet name, and the exclude list holds one empty
// pattern instead of being empty.
TEST(CommandLineTest, DefaultsDifferFromTheConverterOwnWhereTheCommandSaysSo) {
  Invocation invocation = invocationOf({"in.xlsx", ""});
  const ConverterOptions& o = invocation.options;
  EXPECT_EQ(o.exclude_sheet_pattern, (std::vector<std::string>{""}));
  EXPECT_EQ(o.include_sheet_pattern, (std::vector<std::string>{"^.*$"}));
  EXPECT_EQ(o.sheetdelimiter, "--------");
  EXPECT_FALSE(o.dateformat);
  EXPECT_EQ(o.outputencoding, "utf-8");
  EXPECT_FALSE(o.encode_streams);               // without -c standard output stays UTF-8
  EXPECT_EQ(invocation.outfile, std::nullopt);  // an empty output word means standard output
  EXPECT_EQ(invocation.sheetid, 1);
  EXPECT_EQ(invocation.sheetname, std::nullopt);
}

// Sheet 1 is the default, and -s accepts 0 and negative numbers; -1 is read as its value and not
// as an option. With -a the number becomes 0 whichever side of -s it stands on.
TEST(CommandLineTest, ChoosesTheSheetNumber) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"in"}, 1},
      {{"-s", "3", "in"}, 3},
      {{"-s", "0", "in"}, 0},
      {{"-s", "-1", "in"}, -1},
      {{"-a", "-s", "3", "in"}, 0},
      {{"-s", "3", "-a", "in"}, 0},
  };
  for (const auto& [words, sheetid] : cases)
    EXPECT_EQ(invocationOf(words).sheetid, sheetid);
  // An empty name counts as no name given.
  EXPECT_EQ(invocationOf({"-n", "", "in"}).sheetname, std::nullopt);
  // A name is kept beside -a; it is not dropped as the number from -s is.
  EXPECT_EQ(invocationOf({"-a", "-n", "S", "in"}).sheetname, "S");
}

}  // namespace
}  // namespace gridwain
