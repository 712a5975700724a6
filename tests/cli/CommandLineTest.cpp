// The command line's words become one run: its options through the shared vocabulary,
// its paths and what only the command does.
#include <gtest/gtest.h>

#include <tuple>

#include "cli/CommandLine.h"
#include "gridwain/errors.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"

namespace gridwain {
namespace {

// Runs both steps of the command, parsing the words against its real option table and turning the
// arguments into an Invocation, so an exception from either one reaches the test.
Invocation invocationOf(const std::vector<std::string>& words) {
  return makeInvocation(OptionParser(gridwainCommand()).parse(words).arguments);
}

// The check order is fixed and differs from the order of the words: the sheet delimiter is given
// first in each row but reported last.
TEST(CommandLineTest, TheFirstInvalidValueInCheckOrderIsReported) {
  // Each row drops the option the row before it reported, which uncovers the next error:
  // delimiter, then quoting, line terminator and sheet delimiter.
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
      // The expected side is a std::string, so the texts are compared, not pointers.
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Mixes short and long spellings and sets each option to a value that can be told from its
// default, so an option wired to the wrong key shows up.
TEST(CommandLineTest, SetsEveryConverterKeyFromItsOption) {
  // The lists after -I and --ignore-formats take several words: the next option, -E, ends the
  // first, and "--" ends the second, which keeps in.xlsx and out.csv as paths rather than formats.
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
  const ConverterOptions& o = invocation.conversion.converter;
  // The digits after the x are read as decimal: 59 is the code of ";", while hexadecimal 59 would
  // be "Y".
  EXPECT_EQ(o.delimiter, ";");
  EXPECT_EQ(o.quoting, Quoting::all);
  // The word holds two characters, a backslash and an f, which become one form feed; in the same
  // way the four characters given to -l become a carriage return and a line feed.
  EXPECT_EQ(o.sheetdelimiter, "\f");
  EXPECT_EQ(o.dateformat, "%d");
  EXPECT_EQ(o.timeformat, "%H");
  EXPECT_EQ(o.floatformat, "%.1f");
  EXPECT_TRUE(o.scifloat);
  // Comes from -i, while --skipemptycolumns sets the separate key for trailing columns checked
  // next.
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

// Only the two paths are given, so the values below are those the command fills in by itself.
TEST(CommandLineTest, DefaultsDifferFromTheConverterOwnWhereTheCommandSaysSo) {
  Invocation invocation = invocationOf({"in.xlsx", ""});
  const ConverterOptions& o = invocation.conversion.converter;
  EXPECT_EQ(o.exclude_sheet_pattern, (std::vector<std::string>{""}));
  EXPECT_EQ(o.include_sheet_pattern, (std::vector<std::string>{"^.*$"}));
  EXPECT_EQ(o.sheetdelimiter, "--------");
  // The format is optional and stays unset without -f, which is distinct from holding some default
  // text.
  EXPECT_FALSE(o.dateformat);
  EXPECT_EQ(o.outputencoding, "utf-8");
  EXPECT_FALSE(o.encode_streams);               // without -c standard output stays UTF-8
  EXPECT_EQ(invocation.outfile, std::nullopt);  // an empty output word means standard output
  // With none of -s, -n and -a the first sheet is converted, as number 1.
  EXPECT_EQ(invocation.conversion.sheet, SheetChoice{1});
}

// A name, when given and not empty, chooses the sheet even over -a; a directory walk
// takes the number alone.
TEST(CommandLineTest, ChoosesTheSheet) {
  // Each row gives the words, the expected sheet choice and the expected plain number. The two
  // rows with both -a and -s show that -a wins whichever comes first, and 0 and -1 pass through
  // unchanged. In the last row the two results part: the choice is the name S, while the number
  // still follows -a.
  const std::tuple<std::vector<std::string>, SheetChoice, int> cases[] = {
      {{"in"}, 1, 1},
      {{"-s", "3", "in"}, 3, 3},
      {{"-s", "0", "in"}, 0, 0},
      {{"-s", "-1", "in"}, -1, -1},
      {{"-a", "-s", "3", "in"}, kAllSheets, kAllSheets},
      {{"-s", "3", "-a", "in"}, kAllSheets, kAllSheets},
      {{"-n", "", "-s", "2", "in"}, 2, 2},
      {{"-a", "-n", "S", "in"}, "S", kAllSheets},
  };
  for (const auto& [words, sheet, number] : cases) {
    SCOPED_TRACE(words.front());
    ConversionOptions conversion = invocationOf(words).conversion;
    // The choice holds either a number or a name, so one comparison covers both kinds of row.
    EXPECT_EQ(conversion.sheet, sheet);
    EXPECT_EQ(conversion.sheetNumber, number);
  }
}

}  // namespace
}  // namespace gridwain
