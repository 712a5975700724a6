/*
 * Checks how command words become option values, which words are refused, and that the help text
 * agrees with the option table. The parsing tests send their words through one helper that builds
 * a new parser on the real command table for each call, so no case depends on an earlier one. Most
 * cases are rows of tables: add a row to cover a new rule. Values are compared as the parser
 * leaves them; turning a word such as x59 into a character is a separate step, not tested here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/HelpText.h"
#include "gridwain/errors.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"

namespace gridwain {
namespace {

using Value = ParsedArguments::Value;
using Strings = std::vector<std::string>;
using OptionalString = std::optional<std::string>;

// The words exclude the program name; the first one is already an option or a path.
ParseResult parse(const Strings& words) {
  return OptionParser(gridwainCommand()).parse(words);
}

// The type held by `expected` picks the accessor: bool reads a flag, an optional string a value, a
// string vector a list, and int an integer. A row must therefore use the type its option has in
// the table.
void expectValue(const ParsedArguments& arguments, const std::string& key, const Value& expected) {
  std::visit(
      [&](const auto& want) {
        using T = std::decay_t<decltype(want)>;
        // `want` is a reference to const, which T has stripped; without that no branch would match
        // and the check would pass without comparing anything.
        if constexpr (std::is_same_v<T, bool>) {
          EXPECT_EQ(arguments.flag(key), want) << key;
        }
        if constexpr (std::is_same_v<T, OptionalString>) {
          EXPECT_EQ(arguments.value(key), want) << key;
        }
        if constexpr (std::is_same_v<T, Strings>) {
          EXPECT_EQ(arguments.list(key), want) << key;
        }
        if constexpr (std::is_same_v<T, int>) {
          EXPECT_EQ(arguments.integer(key), want) << key;
        }
      },
      expected);
}

// Words to parse and the values to look for. Only the keys listed are checked, so a row names just
// what its rule affects.
struct ParseCase {
  const char* what;
  Strings words;
  std::vector<std::pair<std::string, Value>> expected;
};

// Makes a value that was given, even if empty: text("") differs from OptionalString(), which means
// the option was absent.
OptionalString text(const char* s) {
  return std::string(s);
}

// In combined letters, flags are read until one takes a value, which gets the rest of the word:
// -mid; sets m and i and gives d the value ";". If nothing is left, as in -ad, the next word is
// the value. A list option takes the words up to the next option or --, so {"in", "-I", "a", "b"}
// leaves no output path. Attached to its option, a list holds one word only. Repeating an option
// replaces the earlier value, lists included.
const ParseCase kParseCases[] = {
    {"defaults",
     {"in.xlsx"},
     {{"infile", text("in.xlsx")},
      {"outfile", OptionalString()},
      {"all", false},
      {"outputencoding",
       OptionalString()},  // absent: files get the converter default, standard output UTF-8
      {"delimiter", text(",")},
      {"exclude_sheet_pattern", Strings{""}},
      {"include_sheet_pattern", Strings{"^.*$"}},
      {"ignore_formats", Strings{""}},
      {"dateformat", OptionalString()},
      {"lineterminator", text("\n")},
      {"sheetname", OptionalString()},
      {"sheetdelimiter", text("--------")},
      {"quoting", text("minimal")},
      {"sheetid", 1}}},
    {"a whole option word wins over the longer words it begins",
     {"--sheet", "3", "in"},
     {{"sheetid", 3}}},
    {"unambiguous prefix", {"--sheetn", "S", "in"}, {{"sheetname", text("S")}, {"sheetid", 1}}},
    {"prefix with a value after =", {"--deli=;", "in"}, {{"delimiter", text(";")}}},
    {"empty value after =", {"--sheetdelimiter=", "in"}, {{"sheetdelimiter", text("")}}},
    {"value beginning with hyphens after =",
     {"--sheetdelimiter=--------", "in"},
     {{"sheetdelimiter", text("--------")}}},
    {"value attached to a short option", {"-d;", "in"}, {{"delimiter", text(";")}}},
    {"an attached = is the short option's value", {"-d=", "in"}, {{"delimiter", text("=")}}},
    {"combined flags",
     {"-ai", "in"},
     {{"all", true}, {"skip_empty_lines", true}, {"merge_cells", false}}},
    {"combined flags ending in an option with its value",
     {"-mid;", "in"},
     {{"merge_cells", true}, {"skip_empty_lines", true}, {"delimiter", text(";")}}},
    {"combined flags ending in an option whose value follows",
     {"-ad", "x59", "in"},
     {{"all", true}, {"delimiter", text("x59")}, {"infile", text("in")}}},
    {"negative number as a separate value", {"-s", "-1", "in"}, {{"sheetid", -1}}},
    {"negative number attached", {"-s-2", "in"}, {{"sheetid", -2}}},
    {"signed positive number", {"--sheet", "+3", "in"}, {{"sheetid", 3}}},
    {"negative number as the value of a text option",
     {"-d", "-1", "in"},
     {{"delimiter", text("-1")}}},
    {"lone hyphen as a value", {"-d", "-", "in"}, {{"delimiter", text("-")}}},
    {"lone hyphen and negative number as positional words",
     {"-", "-5"},
     {{"infile", text("-")}, {"outfile", text("-5")}}},
    {"a list takes the positional words after it",
     {"in", "-I", "a", "b"},
     {{"infile", text("in")},
      {"outfile", OptionalString()},
      {"include_sheet_pattern", Strings{"a", "b"}}}},
    {"a list ends at the next option word",
     {"-I", "a", "b", "-i", "in", "out"},
     {{"include_sheet_pattern", Strings{"a", "b"}},
      {"skip_empty_lines", true},
      {"infile", text("in")},
      {"outfile", text("out")}}},
    {"-- ends a list and the options",
     {"-E", "x", "--", "in", "out"},
     {{"exclude_sheet_pattern", Strings{"x"}}, {"infile", text("in")}, {"outfile", text("out")}}},
    {"a list given attached holds that one word",
     {"-I^Data", "in"},
     {{"include_sheet_pattern", Strings{"^Data"}}, {"infile", text("in")}}},
    {"a long list given after =",
     {"--ignore-formats=date", "in", "out"},
     {{"ignore_formats", Strings{"date"}}, {"outfile", text("out")}}},
    {"a list keeps empty words",
     {"--ignore-f", "", "float", "--", "in"},
     {{"ignore_formats", Strings{"", "float"}}}},
    {"the last list occurrence wins",
     {"-I", "a", "-I", "b", "--", "in"},
     {{"include_sheet_pattern", Strings{"b"}}}},
    {"the last value occurrence wins",
     {"-d", ";", "in", "--delimiter", "|"},
     {{"delimiter", text("|")}}},
    {"the last integer occurrence wins", {"-s", "2", "-s3", "in"}, {{"sheetid", 3}}},
    {"options after both paths",
     {"in", "out", "-a", "-n", "S"},
     {{"infile", text("in")}, {"outfile", text("out")}, {"all", true}, {"sheetname", text("S")}}},
    {"words after -- are paths even with a hyphen",
     {"-a", "--", "-in.xlsx", "--x"},
     {{"infile", text("-in.xlsx")}, {"outfile", text("--x")}}},
    {"empty words are values and paths",
     {"-n", "", "in", ""},
     {{"sheetname", text("")}, {"outfile", text("")}}},
    {"text options keep their words unchanged",
     {"-f", "%Y/%m/%d", "-t", "%H", "--floatformat", "%.2f", "-c", "latin1", "in"},
     {{"dateformat", text("%Y/%m/%d")},
      {"timeformat", text("%H")},
      {"floatformat", text("%.2f")},
      {"outputencoding", text("latin1")}}},
};

// Each row must parse without an exception and ask for a normal run rather than help or version.
TEST(OptionParserTest, ParsesWordsByTheOptionTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.what);
    ParseResult result;
    // Ends the test on a refused row, because `result` would then hold no parsed values to
    // compare.
    ASSERT_NO_THROW(result = parse(c.words));
    EXPECT_EQ(result.action, ParseResult::Action::run);
    for (const auto& [key, value] : c.expected)
      expectValue(result.arguments, key, value);
  }
}

// Words that must be refused, with fragments of the message. Fragments leave the wording free
// while still requiring the option or value at fault to be named.
struct UsageCase {
  Strings words;
  std::vector<std::string> message_parts;
};

// Lists take words greedily: in {"-I", "a", "b", "in"} all three become patterns and the required
// xlsxfile is missing. Paths must stand together, so in {"a", "-i", "b"} the second is refused
// even though an output path would be allowed right after the first; -- does not change that. For
// -ax the message names both the unknown letter and the word it came in. Only one sign may precede
// a number, and 99999999999 is too large for a 32-bit int.
const UsageCase kUsageCases[] = {
    {{"--bogus", "in"}, {"unrecognized option", "'--bogus'"}},
    {{"--bogus=1", "in"}, {"unrecognized option", "'--bogus'"}},
    {{"-x", "in"}, {"unrecognized option", "'-x'"}},
    {{"-ax", "in"}, {"'-x'", "'-ax'"}},
    {{"--ex", "in"}, {"ambiguous", "'--ex'", "--exclude_sheet_pattern", "--exclude_hidden_sheets"}},
    {{"--s", "1", "in"}, {"ambiguous", "'--s'"}},
    {{"in", "-d"}, {"'-d'", "expects a value"}},
    {{"-d", "-a", "in"}, {"'-d'", "expects a value"}},
    {{"--delimiter", "--", "in"}, {"'--delimiter'", "expects a value"}},
    {{"-s", "x", "in"}, {"'-s'", "whole number", "'x'"}},
    {{"-s", "1.5", "in"}, {"'-s'", "'1.5'"}},
    {{"-s", "", "in"}, {"'-s'", "whole number"}},
    {{"-s", "+-2", "in"}, {"'-s'", "whole number", "'+-2'"}},
    {{"-s", "++2", "in"}, {"'-s'", "whole number", "'++2'"}},
    {{"--sheet=99999999999", "in"}, {"99999999999", "out of range"}},
    {{"-I", "-i", "in"}, {"'-I'", "at least one"}},
    {{"in", "--include"}, {"'--include'", "at least one"}},
    {{"--all=yes", "in"}, {"'--all'", "takes no value"}},
    {{}, {"xlsxfile", "required"}},
    {{"-a"}, {"xlsxfile", "required"}},
    {{"-I", "a", "b", "in"}, {"xlsxfile", "required"}},
    {{"a", "b", "c"}, {"unrecognized argument", "'c'"}},
    {{"a", "-i", "b"}, {"unrecognized argument", "'b'"}},
    {{"a", "-i", "--", "b"}, {"unrecognized argument", "'b'"}},
};

TEST(OptionParserTest, RejectsWordsThatBreakTheRules) {
  for (const UsageCase& c : kUsageCases) {
    std::string joined;
    for (const auto& w : c.words)
      joined += "[" + w + "]";
    // Brackets keep empty words visible in a failure: {"-s", "", "in"} shows as [-s][][in].
    SCOPED_TRACE(joined);
    try {
      parse(c.words);
      // Recorded without ending the test, so the remaining rows still run.
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      std::string message = error.what();
      // The message must stay on one line; line ends are added when the failure is reported.
      EXPECT_EQ(message.find('\n'), std::string::npos);
      for (const auto& part : c.message_parts)
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

// Words are read from left to right, and help or version takes effect as soon as it is reached.
// What follows is not checked, and the required input path may be missing.
TEST(OptionParserTest, HelpAndVersionActWhenReached) {
  using enum ParseResult::Action;
  // In {"a", "b", "-v", "c"} the version option comes before the third path, which would otherwise
  // be refused. In -ah the letter h acts although another flag precedes it in the same word.
  const std::pair<Strings, ParseResult::Action> cases[] = {
      {{"-h"}, help},
      {{"--help"}, help},
      {{"--he"}, help},
      {{"-v"}, version},
      {{"--vers"}, version},
      {{"-ah"}, help},
      {{"-h", "--bogus"}, help},
      {{"a", "b", "-v", "c"}, version},
  };
  for (const auto& [words, action] : cases) {
    SCOPED_TRACE(words.front());
    EXPECT_EQ(parse(words).action, action);
  }
  // Here the error comes first, so the later -h does not save the command; the same holds for the
  // bad number below.
  EXPECT_THROW(parse({"--bogus", "-h"}), UsageError);
  EXPECT_THROW(parse({"-s", "x", "-h"}), UsageError);
  EXPECT_THROW(parse({"--h"}), UsageError);  // --help or --hyperlinks
}

// Joins the words of a text with single spaces, so "a\n   b" becomes "a b". Applied to both sides
// of a comparison, it makes line wrapping and column padding irrelevant.
std::string collapseWhiteSpace(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  // Extraction with >> skips spaces, tabs and newlines, and ends without a word on blank text,
  // giving an empty result.
  while (in >> word)
    out += (out.empty() ? "" : " ") + word;
  return out;
}

// Takes labels and descriptions from the command table itself, so an option added there is checked
// without changing this test.
TEST(HelpTextTest, ShowsEveryOptionWithItsTextWithin80Columns) {
  const CommandTable& command = gridwainCommand();
  std::string help = formatHelp(command);
  std::istringstream lines(help);
  // The size is counted in bytes, so a character outside ASCII counts more than once towards the
  // 80.
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 80u) << line;
  // Searching backwards from position 0 can only match at the start, so this checks that the help
  // begins with the usage text.
  EXPECT_EQ(help.rfind(formatUsage(command), 0), 0u);
  std::string flat = collapseWhiteSpace(help);
  for (const OptionSpec& option : command.options) {
    // The description must directly follow its own label; a label and a description that merely
    // both occur somewhere do not pass.
    EXPECT_NE(flat.find(collapseWhiteSpace(optionLabel(option) + " " + option.help)),
              std::string::npos)
        << option.longWord;
  }
  for (const PositionalSpec& positional : command.positionals)
    EXPECT_NE(flat.find(positional.shownAs + " " + positional.help), std::string::npos);
  // The pattern is a backslash and a letter, not a control character; a real line break would have
  // been collapsed to a space above.
  EXPECT_NE(flat.find("Escape \\r\\n\\t characters"),
            std::string::npos);  // backslashes shown as written
  EXPECT_NE(flat.find("(ex. %Y/%m/%d)"), std::string::npos);
}

}  // namespace
}  // namespace gridwain
