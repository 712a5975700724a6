// Sheet number 0: every selected sheet, to one stream or to a directory of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::stringRow;
using test::XlsxBuilder;
using Sheets = std::vector<XlsxBuilder::SheetDefinition>;

// A sheet whose only row holds its own name.
XlsxBuilder::SheetDefinition sheet(const std::string& name, const std::string& attributes = "") {
  // The name doubles as the cell text, so a file or section still tells which sheet it came from
  // after its file name was changed to fit. The attributes are raw XML for the sheet's entry, such
  // as state="hidden".
  return {name, stringRow(1, {name}), attributes};
}

// One workbook, the options to convert it with and the whole expected stream. A null configure
// keeps the default options; the name becomes the test's name.
struct StreamCase {
  const char* name;
  Sheets sheets;
  std::function<void(ConverterOptions&)> configure;
  std::string expected;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class AllSheetsToStream : public ::testing::TestWithParam<StreamCase> {};

// Sheet number 0 asks for every selected sheet, and the comparison covers the complete output, so
// an extra or a missing delimiter line fails as surely as a wrong row.
TEST_P(AllSheetsToStream, WritesSelectedSheetsWithDelimiterLines) {
  const StreamCase& c = GetParam();
  test::TempDir dir;
  ConverterOptions options;
  // Calling an empty std::function throws, so the cases that pass nullptr must be skipped here.
  if (c.configure) c.configure(options);
  EXPECT_EQ(test::convertToString(XlsxBuilder::withSheets(c.sheets).write(dir.file("book.xlsx")),
                                  options, 0),
            c.expected);
}

// The lambda holds its own copy of the patterns, because the parameter is gone by the time the
// test calls it. It replaces the option's list rather than adding to it, so include({}) really
// leaves an empty list.
auto include(std::vector<std::string> patterns) {
  return [patterns](ConverterOptions& o) { o.include_sheet_pattern = patterns; };
}
// Built like include(), for the other list; with only this one set, the include patterns keep
// their default.
auto exclude(std::vector<std::string> patterns) {
  return [patterns](ConverterOptions& o) { o.exclude_sheet_pattern = patterns; };
}
void excludeHidden(ConverterOptions& o) {
  o.exclude_hidden_sheets = true;
}

// Names chosen to tell a match at the start from a full match and from a search: "Data" must
// select Data2 and Database, yet leave out OldData, which holds the word further in. That is why
// number 4 is absent from the expected text of IncludeMatchesAtTheStart.
const Sheets kDataSheets = {sheet("Data"), sheet("Data2"), sheet("Database"), sheet("OldData"),
                            sheet("Data_Old")};
// Only the exact spellings "hidden" and "veryHidden" hide a sheet. With hidden sheets excluded,
// sheets 1, 4 and 5 remain, so "HIDDEN" counts as visible.
const Sheets kStates = {sheet("v"), sheet("h", R"(state="hidden")"),
                        sheet("vh", R"(state="veryHidden")"), sheet("cap", R"(state="HIDDEN")"),
                        sheet("shown", R"(state="visible")")};

// The number in a delimiter line is the sheet's position in the workbook, not a count of the
// sheets written: leaving out the second of three gives 1 and 3. An empty sheet still gets its
// line, while an empty or absent delimiter drops the lines altogether.
INSTANTIATE_TEST_SUITE_P(
    Selection, AllSheetsToStream,
    ::testing::Values(
        StreamCase{"TwoVisibleSheets",
                   {sheet("A"), sheet("B")},
                   nullptr,
                   "-------- 1 - A\nA\n-------- 2 - B\nB\n"},
        StreamCase{"SkippedSheetLeavesAGapInNumbers",
                   {sheet("A"), sheet("Skip"), sheet("C")},
                   exclude({"Skip"}),
                   "-------- 1 - A\nA\n-------- 3 - C\nC\n"},
        StreamCase{"EmptySheetIsFollowedByTheNextLine",
                   {{"E", ""}, sheet("B")},
                   nullptr,
                   "-------- 1 - E\n-------- 2 - B\nB\n"},
        StreamCase{"EmptySheetDelimiterRunsSheetsTogether",
                   {sheet("A"), sheet("B")},
                   [](ConverterOptions& o) { o.sheetdelimiter = ""; },
                   "A\nB\n"},
        StreamCase{"AbsentSheetDelimiter",
                   {sheet("A"), sheet("B")},
                   [](ConverterOptions& o) { o.sheetdelimiter.reset(); },
                   "A\nB\n"},
        StreamCase{"DelimiterLineEndsWithTheTerminator",
                   {sheet("A")},
                   [](ConverterOptions& o) {
                     // The delimiter replaces only the leading dashes. The " 1 - A" part stays,
                     // and the line ends with the same terminator as the rows.
                     o.sheetdelimiter = "\f";
                     o.lineterminator = "\r\n";
                   },
                   "\f 1 - A\r\nA\r\n"},
        StreamCase{"HiddenSheetsWrittenByDefault", kStates, include({"^(h|vh)$"}),
                   "-------- 2 - h\nh\n-------- 3 - vh\nvh\n"},
        StreamCase{"HiddenSheetsExcluded", kStates, excludeHidden,
                   "-------- 1 - v\nv\n-------- 4 - cap\ncap\n-------- 5 - shown\nshown\n"},
        StreamCase{
            "IncludeMatchesAtTheStart", kDataSheets, include({"Data"}),
            "-------- 1 - Data\nData\n-------- 2 - Data2\nData2\n-------- 3 - Database\nDatabase\n"
            "-------- 5 - Data_Old\nData_Old\n"},
        StreamCase{"ExcludeMatchesAtTheStart", kDataSheets,
                   [](ConverterOptions& o) {
                     // The two include patterns select OldData and Data_Old. The exclude pattern
                     // then removes OldData only, since "Old" stands at the end of Data_Old and
                     // not at its start, which leaves sheet 5.
                     o.include_sheet_pattern = {"Data_", "Old"};
                     o.exclude_sheet_pattern = {"Old"};
                   },
                   "-------- 5 - Data_Old\nData_Old\n"},
        StreamCase{"ZeroLengthMatchIncludesEverything",
                   {sheet("A"), sheet("xb")},
                   include({"x*"}),
                   "-------- 1 - A\nA\n-------- 2 - xb\nxb\n"},
        StreamCase{
            "ZeroLengthMatchExcludesEverything", {sheet("A"), sheet("xb")}, exclude({"x*"}), ""},
        StreamCase{"PatternsAreCaseSensitive",
                   {sheet("data"), sheet("Data")},
                   include({"Data"}),
                   "-------- 2 - Data\nData\n"},
        StreamCase{"OnlyEmptyIncludePatternsSelectNothing", {sheet("A")}, include({"", ""}), ""},
        StreamCase{
            "EmptyIncludeListSelectsEverything", {sheet("A")}, include({}), "-------- 1 - A\nA\n"},
        StreamCase{"EmptyExcludePatternExcludesNothing",
                   {sheet("A")},
                   exclude({""}),
                   "-------- 1 - A\nA\n"},
        StreamCase{"DefaultIncludeRefusesALineFeed",
                   {{"a&#10;b", ""}, sheet("c")},
                   nullptr,
                   "-------- 2 - c\nc\n"},
        StreamCase{"NameWrittenUnquoted",
                   {{"a,&quot;b", stringRow(1, {"x"})}},
                   nullptr,
                   "-------- 1 - a,\"b\nx\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// googletest builds a new fixture for each test, so every test starts with its own scratch
// directory holding only what it puts there.
class AllSheetsToDirectory : public ::testing::Test {
 protected:
  // The workbook has a fixed name, so a second call within one test writes to the same path. It
  // also shows up in a listing of the scratch directory itself.
  std::string book(const Sheets& sheets) {
    return XlsxBuilder::withSheets(sheets).write(dir.file("book.xlsx"));
  }
  // Gives bare file names without descending into subdirectories. The set makes comparisons
  // independent of the iterator's order, which is unspecified.
  std::set<std::string> entries(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.insert(entry.path().filename().string());
    return names;
  }
  test::TempDir dir;
};

// Every missing level is made as written, as mkdir -p makes it: "x/../y" makes x and y.
TEST_F(AllSheetsToDirectory, CreatesTheDirectoryWithOneFilePerSheet) {
  // One converter serves the three outputs in turn, so a conversion must leave it fit for the
  // next.
  Gridwain converter(book({sheet("A"), sheet("B")}));
  for (const char* given : {"new/nested", "x/../y/", "new/../new/again"}) {
    SCOPED_TRACE(given);
    converter.convert(dir.file(given), 0);
    // Folds the ".." away, so "x/../y/" is looked up as "y" under the scratch directory and the
    // listing goes to the place where the files should be.
    std::string out = fs::weakly_canonical(dir.file(given)).string();
    EXPECT_EQ(entries(out), (std::set<std::string>{"A.csv", "B.csv"}));
    EXPECT_EQ(readFile(out + "/A.csv"), "A\n");  // no delimiter lines in files
    EXPECT_EQ(readFile(out + "/B.csv"), "B\n");
  }
  // Nothing else in the test makes x. It would be missing if "x/../y/" had been shortened to "y"
  // before the directories were created.
  EXPECT_TRUE(fs::is_directory(dir.file("x")));
}

TEST_F(AllSheetsToDirectory, ExistingDirectoryKeepsOtherFiles) {
  std::string out = dir.file("out");
  fs::create_directory(out);
  // The new content is two bytes, so opening the old file without emptying it would leave a stale
  // tail for the comparison to catch.
  std::ofstream(out + "/A.csv") << "stale content, longer than the new\n";
  std::ofstream(out + "/other.txt") << "keep";
  Gridwain(book({sheet("A")})).convert(out, 0);
  EXPECT_EQ(readFile(out + "/A.csv"), "A\n");
  EXPECT_EQ(readFile(out + "/other.txt"), "keep");
}

TEST_F(AllSheetsToDirectory, EmptySelectionStillCreatesTheDirectory) {
  ConverterOptions options;
  // No sheet name starts with this text, so there is nothing to write and only the directory
  // itself is left to check.
  options.include_sheet_pattern = {"nothing matches"};
  std::string out = dir.file("out");
  Gridwain(book({sheet("A")}), options).convert(out, 0);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(entries(out).empty());
}

// With sheet number 0 the path stands for a directory, so a regular file in its place ends the run
// with its own exception type and keeps its content.
TEST_F(AllSheetsToDirectory, RegularFileIsRefused) {
  std::string out = dir.file("taken.csv");
  std::ofstream(out) << "mine";
  Gridwain converter(book({sheet("A")}));
  try {
    converter.convert(out, 0);
    FAIL() << "no failure";
  } catch (const OutFileAlreadyExistsException& e) {
    EXPECT_EQ(std::string(e.what()), "File " + out + " already exists!");
  }
  EXPECT_EQ(readFile(out), "mine");
}

TEST_F(AllSheetsToDirectory, InvalidPatternFailsWhenReached) {
  ConverterOptions options;
  // Patterns are tried in order and a broken one fails only when its turn comes. "Keep" matches
  // the first and never reaches "("; "Other" misses the first, reaches "(" and raises DataError.
  options.include_sheet_pattern = {"Keep", "("};
  std::string out = dir.file("out");
  Gridwain converter(book({sheet("Keep"), sheet("Other"), sheet("Keep2")}), options);
  EXPECT_THROW(converter.convert(out, 0), DataError);
  // Keep2 would have matched the first pattern too, but the run ended at "Other" before getting to
  // it. The file finished earlier stays.
  EXPECT_EQ(entries(out), std::set<std::string>{"Keep.csv"});
  EXPECT_EQ(readFile(out + "/Keep.csv"), "Keep\n");
}

TEST_F(AllSheetsToDirectory, FailingSheetEndsTheRun) {
  XlsxBuilder b = XlsxBuilder::withSheets({sheet("A"), sheet("B"), sheet("C")});
  // The workbook still lists sheet B, so the missing part is noticed only when its turn comes,
  // after A has been written.
  b.remove("xl/worksheets/sheet2.xml");
  std::string path = b.write(dir.file("book.xlsx"));
  std::string out = dir.file("out");
  EXPECT_THROW(Gridwain(path).convert(out, 0), SheetNotFoundException);
  // The failing sheet's file never appears.
  EXPECT_EQ(entries(out), (std::set<std::string>{"A.csv"}));
  EXPECT_EQ(readFile(out + "/A.csv"), "A\n");

  std::ostringstream stream;
  EXPECT_THROW(Gridwain(path).convert(stream, 0), SheetNotFoundException);
  // In a stream the delimiter line goes out before the sheet is found missing, so B's line stands
  // with nothing after it, and C is never begun.
  EXPECT_EQ(stream.str(), "-------- 1 - A\nA\n-------- 2 - B\n");
}

TEST_F(AllSheetsToDirectory, HostileNamesStayInsideTheDirectory) {
  std::string out = dir.file("out");
  fs::create_directory(out);
  // Both slashes become "_" and the suffix is simply appended: "../evil" gives ".._evil.csv", ".."
  // gives "...csv", and the empty name gives ".csv".
  Gridwain(book({sheet("../evil"), sheet("a/b"), sheet(".."), sheet("."), sheet("\\x"), sheet("")}))
      .convert(out, 0);
  EXPECT_EQ(entries(out),
            (std::set<std::string>{".._evil.csv", "a_b.csv", "...csv", "..csv", "_x.csv", ".csv"}));
  // Looks one level up, where evil.csv would have appeared if "../evil" had been followed as a
  // path.
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"book.xlsx", "out"}));
  // Only the file name is changed to fit; the cell keeps the name as written.
  EXPECT_EQ(readFile(out + "/.._evil.csv"), "../evil\n");
}

// A sheet whose name is a file name as it stands gets that file, whatever comes before it:
// the names changed to fit, and the later sheets of a name, are numbered round them.
TEST_F(AllSheetsToDirectory, SheetsLandingOnOneFileGetNumberedNames) {
  std::string out = dir.file("out");
  // Here a_b and "a_b (2)" own their names, so "a/b" and "a\b", which both turn into a_b, move on
  // to (3) and (4). The first x takes x.csv; the second finds (2) owned by the last sheet and
  // becomes "x (3)".
  Gridwain(book({sheet("a/b"), sheet("a\\b"), sheet("a_b"), sheet("a_b (2)"), sheet("x"),
                 sheet("x"), sheet("x (2)")}))
      .convert(out, 0);
  EXPECT_EQ(entries(out),
            (std::set<std::string>{"a_b.csv", "a_b (2).csv", "a_b (3).csv", "a_b (4).csv", "x.csv",
                                   "x (2).csv", "x (3).csv"}));
  // The cell text shows which sheet landed in which file; the set of names alone would also pass
  // with two of them swapped.
  EXPECT_EQ(readFile(out + "/a_b.csv"), "a_b\n");
  EXPECT_EQ(readFile(out + "/a_b (2).csv"), "a_b (2)\n");
  EXPECT_EQ(readFile(out + "/a_b (3).csv"), "a/b\n");
  EXPECT_EQ(readFile(out + "/a_b (4).csv"), "a\\b\n");
  EXPECT_EQ(readFile(out + "/x (2).csv"), "x (2)\n");
  EXPECT_EQ(readFile(out + "/x (3).csv"), "x\n");
}

TEST_F(AllSheetsToDirectory, LongNamesAreShortenedBetweenCharactersToFit) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  // Too long for a 255-byte file name: 251 letters and ".csv" fill it exactly. The second sheet of
  // this name also needs room for " (2)", so it keeps 247.
  std::string ascii(300, 'n');
  std::string euros;
  for (int i = 0; i < 100; ++i)
    euros += euro;
  std::string out = dir.file("out");
  Gridwain(book({sheet(ascii), sheet(euros), sheet(ascii)})).convert(out, 0);
  std::string fitted_euros;  // 83 characters, 249 bytes: the 84th would pass 255 with ".csv"
  for (int i = 0; i < 83; ++i)
    fitted_euros += euro;
  EXPECT_EQ(entries(out),
            (std::set<std::string>{std::string(251, 'n') + ".csv", fitted_euros + ".csv",
                                   std::string(247, 'n') + " (2).csv"}));
  // Shortening applies to the file name alone; the cell still holds the 100 characters.
  EXPECT_EQ(readFile(out + "/" + fitted_euros + ".csv"), euros + "\n");
}

TEST_F(AllSheetsToDirectory, PlantedLinkIsNotWrittenThrough) {
  std::string out = dir.file("out");
  fs::create_directory(out);
  std::string outside = dir.file("outside.txt");
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, out + "/evil.csv");
  // The options are the defaults here: a link in the place of a sheet's file is refused even
  // without refuse_output_links, which the next test sets for the directory itself.
  EXPECT_THROW(Gridwain(book({sheet("evil")})).convert(out, 0), OutputError);
  EXPECT_EQ(readFile(outside), "precious");
}

TEST_F(AllSheetsToDirectory, DirectoryGivenAsALinkIsRefusedWhenLinksAreRefused) {
  std::string elsewhere = dir.file("elsewhere");
  fs::create_directory(elsewhere);
  std::string out = dir.file("out");
  fs::create_directory_symlink(elsewhere, out);
  ConverterOptions options;
  options.refuse_output_links = true;
  Gridwain converter(book({sheet("A")}), options);
  try {
    converter.convert(out, 0);
    FAIL() << "no failure";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.message(), "refusing to write into " + out + ": it is a symbolic link");
  }
  // The refusal comes before a file is created behind the link.
  EXPECT_TRUE(entries(elsewhere).empty());
  // Without the option the link is a way into the directory it names.
  Gridwain(book({sheet("A")})).convert(out, 0);
  EXPECT_EQ(entries(elsewhere), std::set<std::string>{"A.csv"});
}

// The directory is opened once: swapping it for another, or for a link, while the sheets
// are written leaves every file in the directory first opened.
TEST_F(AllSheetsToDirectory, FilesLandInTheDirectoryOpenedFirst) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "swapped for a link" : "swapped for a directory");
    // A new directory for each round, so that out and moved do not exist yet when the round
    // begins.
    test::TempDir scratch;
    std::string out = scratch.file("out"), moved = scratch.file("moved"),
                decoy = scratch.file("decoy");
    fs::create_directory(decoy);
    ConverterOptions options;
    options.refuse_output_links = true;
    bool swapped = false;
    // The callback runs inside convert(), which makes it the place to swap the directory mid-run.
    // It captures by reference, and the captured variables outlive the call.
    options.progress = [&](const ConversionProgress&) {
      // std::exchange returns the old value, so only the first call passes. A second swap would
      // try to rename onto moved, which by then holds files.
      if (std::exchange(swapped, true)) return;  // once the first sheet's file is open
      fs::rename(out, moved);
      if (link)
        fs::create_directory_symlink(decoy, out);
      else
        fs::create_directory(out);
    };
    Gridwain(book({sheet("A"), sheet("B"), sheet("C")}), options).convert(out, 0);
    // B and C are created after the swap, so finding them here shows that the path was not looked
    // up again for each sheet.
    EXPECT_EQ(entries(moved), (std::set<std::string>{"A.csv", "B.csv", "C.csv"}));
    EXPECT_EQ(readFile(moved + "/C.csv"), "C\n");
    EXPECT_TRUE(entries(decoy).empty());
    // In the link round, listing out would only list the decoy again, which has just been checked.
    if (!link) {
      EXPECT_TRUE(entries(out).empty());
    }
  }
}

}  // namespace
}  // namespace gridwain
