// The command given a directory: one converter per file below it, a progress line each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;

// Drives the real command over small directory trees and checks exit status, both output streams
// and the files left on disk. The fixture writes workbooks into a temporary directory, runs the
// command from inside it and reads results back by the same relative paths, so expected messages
// can spell the paths out. The order in which a walk reaches files is not assumed: where it
// matters, progressLines tells which input came first and the expectations are built from that.
// Cell texts carry their origin, so an output's content shows which workbook and sheet it came
// from.
struct Progress {
  std::string input;
  std::string output;
};

// The progress lines "Converting %s to %s", in order; fails the test on any other line.
std::vector<Progress> progressLines(const std::string& out) {
  // For "Converting dir/a.xlsx to out" the prefix is 11 characters long and " to " is found at 21,
  // so the input is the 10 characters from 11 and the output is what follows position 25.
  std::vector<Progress> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    const std::string prefix = "Converting ", middle = " to ";
    // The first " to " is taken as the divider, so input paths in these tests must not contain
    // one.
    std::size_t to = line.find(middle);
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // test for the prefix.
    if (line.rfind(prefix, 0) != 0 || to == std::string::npos) {
      // Records the failure without leaving the function. The fatal assertions cannot be used here
      // because they return no value.
      ADD_FAILURE() << "not a progress line: " << line;
      continue;
    }
    lines.push_back(
        {line.substr(prefix.size(), to - prefix.size()), line.substr(to + middle.size())});
  }
  return lines;
}

// Runs from inside the temporary directory, so paths in the progress lines are short.
class DirectoryConversion : public ::testing::Test {
 protected:
  // A one-sheet workbook (two with `second_sheet`) whose first cell is `text`.
  void book(const std::string& relative, const std::string& text, bool second_sheet = false) {
    // Makes the folders above the file first, so that a test may name a nested path directly.
    // Folders that already exist are no error.
    fs::create_directories(fs::path(root.file(relative)).parent_path());
    std::vector<std::string> sheets{test::stringRow(1, {text})};
    // The suffix tells the sheets apart in the output: "first" on Sheet1 becomes "first-2" on
    // Sheet2.
    if (second_sheet) sheets.push_back(test::stringRow(1, {text + "-2"}));
    test::XlsxBuilder::minimal(sheets).write(root.file(relative));
  }
  void directory(const std::string& relative) { fs::create_directories(root.file(relative)); }
  test::ProcessResult run(const std::vector<std::string>& args) {
    return test::runGridwain(args, root.path());
  }
  std::string read(const std::string& relative) { return test::readFile(root.file(relative)); }

  // GoogleTest builds a new fixture object per test, so files made by one test are not seen by the
  // next.
  test::TempDir root;
};

TEST_F(DirectoryConversion, AnEmptyDirectoryConvertsNothing) {
  directory("dir");
  auto result = run({"dir"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(DirectoryConversion, WritesBesideEachInputWhenTheTargetIsStandardOutput) {
  book("dir/sub/book.xlsx", "nested");
  auto result = run({"dir/"});  // a trailing separator is not doubled
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Converting dir/sub/book.xlsx to dir/sub/book.csv\n");
  EXPECT_EQ(read("dir/sub/book.csv"), "nested\n");
}

// The progress lines are the walk's standard output: once one cannot be written the walk
// ends, before it converts the file the line names.
TEST_F(DirectoryConversion, AProgressLineThatCannotBeWrittenEndsTheWalk) {
  book("dir/a.xlsx", "a");
  book("dir/b.xlsx", "b");
  // The shell takes the argument after the script as $0, which is the command's path, and exec
  // makes the status that of the command itself. Writes to /dev/full fail as on a full disk.
  auto result = test::runProcess({"/bin/sh", "-c", "exec \"$0\" dir > /dev/full", GRIDWAIN_BINARY},
                                 root.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "gridwain: cannot write to standard output\n");
  // Both outputs are checked because either workbook may be the one the walk reaches first.
  EXPECT_FALSE(fs::exists(root.file("dir/a.csv")));
  EXPECT_FALSE(fs::exists(root.file("dir/b.csv")));
}

// A walk converts every file by number: a sheet name, which plays no part, is named on
// standard error rather than dropped without a word.
TEST_F(DirectoryConversion, ASheetNameIsNamedAsPlayingNoPart) {
  book("dir/book.xlsx", "first", true);
  struct Case {
    std::vector<std::string> args;
    std::string converted, file, text;
  };
  // Without -s or -a the walk takes sheet 1, with -s 2 the second sheet. With -a the output
  // becomes a directory, in which Sheet2.csv holds the second sheet's text.
  for (const Case& c :
       {Case{{"-n", "Sheet2", "dir"}, "sheet 1", "dir/book.csv", "first\n"},
        Case{{"-n", "Sheet2", "-s", "2", "dir"}, "sheet 2", "dir/book.csv", "first-2\n"},
        Case{{"-n", "Sheet2", "-a", "dir"},
             "every sheet",
             "dir/book.csv/Sheet2.csv",
             "first-2\n"}}) {
    // An output left by the previous case would be walked as an input and end the run. It may be a
    // file or, after -a, a directory, and remove_all takes both.
    fs::remove_all(root.file("dir/book.csv"));
    auto result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "gridwain: the sheet name \"Sheet2\" plays no part in a directory walk: " +
                  c.converted + " of each file is converted\n");
    EXPECT_EQ(read(c.file), c.text);
  }
  fs::remove_all(root.file("dir/book.csv"));
  // Without -n there is nothing to say, which shows that the message comes from the option and not
  // from the walk.
  EXPECT_EQ(run({"dir"}).err, "");
}

TEST_F(DirectoryConversion, OutputNamesLoseTheirLastFourCharacters) {
  // Four characters go and "csv" is added: "book.xlsx" gives "book.csv", but "old.xls" loses its
  // dot too and gives "oldcsv". A name of just four characters leaves nothing before "csv".
  book("dir/old.xls", "xls");
  book("dir/four/abcd", "four");
  book("dir/accents/d\xC3\xA9j\xC3\xA0", "accents");  // four characters in six bytes
  book("dir/ab", "two");  // too short to lose four: gains ".csv" instead
  auto result = run({"dir"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Four lines for four inputs: the outputs written into the same folders during the walk are not
  // converted in their turn.
  EXPECT_EQ(progressLines(result.out).size(), 4u);
  EXPECT_EQ(read("dir/oldcsv"), "xls\n");
  EXPECT_EQ(read("dir/four/csv"), "four\n");
  EXPECT_EQ(read("dir/accents/csv"), "accents\n");
  EXPECT_EQ(read("dir/ab.csv"), "two\n");
}

// Two inputs that map to one output: the second is refused, naming both, and the
// first output stays as written.
TEST_F(DirectoryConversion, TwoInputsNeverShareOneOutput) {
  struct Case {
    std::vector<std::string> books;
    std::vector<std::string> args;
    std::string output;
  };
  // The first pair collides because both files are called book.xlsx and go into one existing
  // directory. The second pair collides because the target is a single file path. Separate input
  // trees keep the first case's files out of the second walk.
  for (const Case& c : {Case{{"d1/a/book.xlsx", "d1/b/book.xlsx"}, {"d1", "out"}, "out/book.csv"},
                        Case{{"d2/one.xlsx", "d2/two.xlsx"}, {"d2", "all.csv"}, "all.csv"}}) {
    SCOPED_TRACE(c.output);
    for (const std::string& path : c.books)
      book(path, "from " + path);
    if (c.args[1] == "out") directory("out");
    auto result = run(c.args);
    EXPECT_EQ(result.status, 1);
    auto lines = progressLines(result.out);
    // Must stop the test here on a wrong count, since both elements are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].output, c.output);
    EXPECT_EQ(lines[1].output, c.output);
    // The refused input still has its progress line, so lines[1] names it and lines[0] names the
    // owner of the output, whichever way round the walk went.
    EXPECT_EQ(result.err, "gridwain: " + lines[1].input + ": refusing to write " + c.output +
                              ": it holds the output of " + lines[0].input +
                              ", written earlier in this run\n");
    EXPECT_EQ(read(c.output), "from " + lines[0].input + "\n");
  }
}

// All sheets of two workbooks of one name into one output directory: both write
// out/book.csv/Sheet1.csv, and the second is refused.
TEST_F(DirectoryConversion, AllSheetsOfTwoInputsNeverShareAFile) {
  book("dir/a/book.xlsx", "from a");
  book("dir/b/book.xlsx", "from b");
  directory("out");
  auto result = run({"-a", "dir", "out"});
  EXPECT_EQ(result.status, 1);
  auto lines = progressLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(result.err, "gridwain: " + lines[1].input +
                            ": refusing to write out/book.csv/Sheet1.csv: it holds the output of " +
                            lines[0].input + ", written earlier in this run\n");
  // Character 4 of "dir/a/book.xlsx" is the "a" that the workbook's text ends with.
  EXPECT_EQ(read("out/book.csv/Sheet1.csv"), "from " + lines[0].input.substr(4, 1) + "\n");
}

// The sheet "data" of in/abcd goes to in/csv/data.csv, which is a workbook of the walk.
TEST_F(DirectoryConversion, ASheetFileNeverReplacesAnInput) {
  // Makes "in" as well, which the direct write of in/abcd below needs because it does not go
  // through book().
  fs::create_directories(root.file("in/csv"));
  test::XlsxBuilder::withSheets({{"data", test::stringRow(1, {"abcd"})}})
      .write(root.file("in/abcd"));
  book("in/csv/data.csv", "keep");
  // Despite its name this input is a ZIP archive, so it is kept whole and compared byte for byte
  // after the run.
  const std::string before = read("in/csv/data.csv");
  auto result = run({"-a", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("gridwain: in/abcd: refusing to write in/csv/data.csv: it is one of "
                            "the files being converted\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(read("in/csv/data.csv"), before);
}

TEST_F(DirectoryConversion, ASecondRunStopsAtTheFirstCsvOutputOfTheFirst) {
  book("dir/one.xlsx", "one");
  book("dir/two.xlsx", "two");
  ASSERT_EQ(run({"dir"}).status, 0);
  auto second = run({"dir"});
  EXPECT_EQ(second.status, 1);
  // The run ends at the file that fails, so its progress line is the last one. If a CSV file comes
  // first there is one line, and the loop below has nothing to check.
  auto lines = progressLines(second.out);
  ASSERT_FALSE(lines.empty());
  const std::string failed = lines.back().input;
  EXPECT_TRUE(failed.ends_with(".csv")) << failed;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(lines[i].input.ends_with(".xlsx"));
  EXPECT_EQ(second.err, "Invalid xlsx file: " + failed + "\n" + failed +
                            ": not a ZIP archive but a text file, such as CSV\n\n");
}

TEST_F(DirectoryConversion, AllSheetsBesideEachInputBecomeADirectory) {
  book("dir/book.xlsx", "b", true);
  auto result = run({"-a", "dir"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The progress line names the directory of sheets, not the files in it.
  EXPECT_EQ(result.out, "Converting dir/book.xlsx to dir/book.csv\n");
  EXPECT_EQ(read("dir/book.csv/Sheet1.csv"), "b\n");
  EXPECT_EQ(read("dir/book.csv/Sheet2.csv"), "b-2\n");
}

TEST_F(DirectoryConversion, AllSheetsIntoANewPathPutLaterFilesInSubdirectories) {
  book("dir/one.xlsx", "one", true);
  book("dir/two.xlsx", "two", true);
  auto result = run({"-a", "dir", "out"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto lines = progressLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  // The first workbook finds no "out" and gets that path as its own directory of sheets. By the
  // second, "out" exists, so that one goes into a subdirectory named after it, such as out/two.csv
  // beside out/Sheet1.csv.
  std::string first = lines[0].input == "dir/one.xlsx" ? "one" : "two";
  std::string second = first == "one" ? "two" : "one";
  EXPECT_EQ(lines[0].output, "out");
  EXPECT_EQ(lines[1].output, "out/" + second + ".csv");
  EXPECT_EQ(read("out/Sheet1.csv"), first + "\n");
  EXPECT_EQ(read("out/Sheet2.csv"), first + "-2\n");
  EXPECT_EQ(read("out/" + second + ".csv/Sheet2.csv"), second + "-2\n");
}

TEST_F(DirectoryConversion, AllSheetsIntoAnExistingFileFailAtTheFirstEntry) {
  book("dir/book.xlsx", "b");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // command runs.
  std::ofstream(root.file("taken.csv")) << "keep";
  auto result = run({"-a", "dir", "taken.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Converting dir/book.xlsx to taken.csv\n");
  EXPECT_EQ(result.err, "File taken.csv already exists!\n\n");
  EXPECT_EQ(read("taken.csv"), "keep");
}

TEST_F(DirectoryConversion, ALinkToADirectoryIsWalked) {
  book("elsewhere/book.xlsx", "linked");
  directory("dir");
  // A relative link target is resolved from the folder holding the link, so "../elsewhere" is the
  // sibling of "dir". The output written through the link therefore turns up in elsewhere.
  fs::create_directory_symlink("../elsewhere", root.file("dir/link"));
  auto result = run({"dir"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Converting dir/link/book.xlsx to dir/link/book.csv\n");
  EXPECT_EQ(read("elsewhere/book.csv"), "linked\n");
}

TEST_F(DirectoryConversion, ALinkLoopEndsTheRunWithADiagnostic) {
  directory("dir/sub");
  // From dir/sub the target ".." is "dir" itself, so following the link leads to dir/sub/up/sub/up
  // and so on.
  fs::create_directory_symlink("..", root.file("dir/sub/up"));
  auto result = run({"dir"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  // Just the start of the message and a piece of the path are checked, as the depth at which the
  // loop is given up is not fixed here.
  EXPECT_EQ(result.err.rfind("gridwain: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("dir/sub/up"), std::string::npos) << result.err;
}

TEST_F(DirectoryConversion, ADamagedArchiveIsNoZipFile) {
  book("dir/bad.xlsx", "bad");
  // Spoils the compressed data of one member, which comes to light when the sheet is read, after
  // the progress line has been printed.
  test::damageMemberData(root.file("dir/bad.xlsx"), "xl/worksheets/sheet1.xml");
  auto result = run({"dir"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Converting dir/bad.xlsx to dir/bad.csv\n");
  EXPECT_EQ(result.err,
            "File dir/bad.xlsx is not a zip file\n"
            "dir/bad.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cannot read the archive "
            "member: Zlib error: data error\n"
            "gridwain: nothing was written to dir/bad.csv\n\n");
  // The failed conversion must not leave an empty or partial output behind, as the message
  // promises.
  EXPECT_FALSE(fs::exists(root.file("dir/bad.csv")));
}

TEST_F(DirectoryConversion, ALinkThatLeadsNowhereIsNoWorkbook) {
  directory("dir");
  // Creating a symbolic link does not require its target to exist, so this one dangles from the
  // start.
  fs::create_symlink("missing.xlsx", root.file("dir/dangling.xlsx"));
  auto result = run({"dir"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Invalid xlsx file: dir/dangling.xlsx\n"
            "dir/dangling.xlsx: a symbolic link that leads nowhere\n\n");
}

TEST_F(DirectoryConversion, AnOutputPathNamingAnInputIsRefused) {
  book("dir/book.xlsx", "b");
  std::string before = read("dir/book.xlsx");
  auto result = run({"dir", "dir/book.xlsx"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("gridwain: ", 0), 0u) << result.err;
  // The refusal has to come before the output is opened, because opening it for writing would
  // already have emptied the input.
  EXPECT_EQ(read("dir/book.xlsx"), before);
}

}  // namespace
}  // namespace gridwain
