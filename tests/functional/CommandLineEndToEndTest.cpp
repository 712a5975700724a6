// The built command on small workbooks: what reaches standard output and standard
// error, and the exit status.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::runGridwain;

// Both the help text and the usage errors start with this line.
const std::string kUsageLine = "usage: gridwain [options] xlsxfile [outfile]\n";
// What the two sheets of the fixture's workbook look like with default options.
const std::string kSheet1 = "a,b\nc,d\n";
const std::string kSheet2 = "x\n";

// The tests run the command as a separate process, so the workbook has to be a real file. SetUp
// writes a new one for each test, which lets a test damage its copy.
class CommandLineEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    book =
        test::XlsxBuilder::minimal({test::stringRow(1, {"a", "b"}) + test::stringRow(2, {"c", "d"}),
                                    test::stringRow(1, {"x"})})
            .write(dir.file("book.xlsx"));
  }

  test::TempDir dir;
  std::string book;
};

TEST_F(CommandLineEndToEnd, VersionAndHelpGoToStandardOutput) {
  auto version = runGridwain({"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.8\n");
  EXPECT_EQ(version.err, "");

  // The unknown option comes after --help and is not reported: help ends the run with status 0
  // before it matters.
  auto help = runGridwain({"--help", "--no-such-option"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the usage line.
  EXPECT_EQ(help.out.rfind(kUsageLine + "\nconvert ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\nexamples:\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(CommandLineEndToEnd, UsageErrorsPrintTheUsageLineAndOneErrorLine) {
  // Each case pairs arguments with a word the error line must contain. These mistakes end with
  // status 2; refused values and failed conversions end with 1.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--no-such-option", book}, "'--no-such-option'"},
      {{"-I", "a", "b", book}, "xlsxfile"},  // the list took the input path
      {{"-s", "two", book}, "'two'"},
      {{book, "out.csv", "third"}, "'third'"},
  };
  for (const auto& [args, offending] : cases) {
    SCOPED_TRACE(offending);
    auto result = runGridwain(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.err.rfind(kUsageLine + "gridwain: error: ", 0), 0u) << result.err;
    std::string error_line = result.err.substr(kUsageLine.size());
    // The first line break is also the last character, so exactly one line follows the usage line.
    EXPECT_EQ(error_line.find('\n'), error_line.size() - 1);
    EXPECT_NE(error_line.find(offending), std::string::npos) << error_line;
  }
}

TEST_F(CommandLineEndToEnd, InvalidValuesEndTheRunBeforeTheInputIsRead) {
  // The spelling counts: "ALL" is refused where "all" is a valid quoting, and a real CR LF is
  // refused where the backslash form is accepted. The last case has two faults and reports the
  // delimiter, although -d comes last on the command line.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-d", "xyz"}, "error: invalid delimiter"},
      {{"-d", ""}, "error: invalid delimiter"},
      {{"-d", "x-1"}, "error: invalid delimiter"},
      {{"-q", "ALL"}, "error: invalid quoting"},
      {{"-l", "\r\n"}, "error: invalid line terminator"},
      {{"-p", "="}, "error: invalid sheet delimiter"},
      {{"-p", "x"}, "error: invalid sheet delimiter"},
      {{"-p", "=", "-q", "ALL", "-d", ";;"}, "error: invalid delimiter"},
  };
  // Taken by value, because the input path is appended to the arguments.
  for (auto [args, message] : cases) {
    SCOPED_TRACE(message);
    // The file does not exist, so a run that opened its input first would complain about that
    // instead of the option.
    args.push_back(dir.file("missing.xlsx"));
    auto result = runGridwain(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + "\n\n");
  }
}

TEST_F(CommandLineEndToEnd, InputsThatAreNoWorkbook) {
  std::ofstream(dir.file("notes.txt")) << "just text\n";
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("missing.xlsx"), "no such file"},
      {dir.file("notes.txt"), "not a ZIP archive but a text file, such as CSV"},
  };
  for (const auto& [input, cause] : cases) {
    auto result = runGridwain({input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The message names the input twice: once in the general line and once more in front of the
    // cause. A blank line ends it.
    EXPECT_EQ(result.err, "Invalid xlsx file: " + input + "\n" + input + ": " + cause + "\n\n");
  }
}

TEST_F(CommandLineEndToEnd, ChoosesSheetsByNumberAndName) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The number after "x" is decimal: x59 gives ";" and x12 a form feed. The "--" ends the list
  // that -I collects, which would otherwise take the workbook's path as one more pattern.
  const Case cases[] = {
      {{}, kSheet1},
      {{"-s", "2"}, kSheet2},
      {{"--sheetname=Sheet2"}, kSheet2},
      {{"-n", "Sheet2", "-a"}, kSheet2},  // a name found wins over -a
      {{"-n", "", "-s", "2"}, kSheet2},   // an empty name is no name
      {{"-s", "0"}, "-------- 1 - Sheet1\n" + kSheet1 + "-------- 2 - Sheet2\n" + kSheet2},
      {{"-a", "-s", "2"}, "-------- 1 - Sheet1\n" + kSheet1 + "-------- 2 - Sheet2\n" + kSheet2},
      {{"-a", "-p", ""}, kSheet1 + kSheet2},
      {{"-a", "-p", "x12", "-I", "^Sheet2$", "--"}, "\f 2 - Sheet2\n" + kSheet2},
      {{"-d", "x59", "-q", "all", "-l", "\\r\\n"}, "\"a\";\"b\"\r\n\"c\";\"d\"\r\n"},
  };
  for (auto [args, out] : cases) {
    std::string joined;
    for (const auto& a : args)
      joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    // The workbook goes last, behind whatever options the case gives.
    args.push_back(book);
    auto result = runGridwain(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CommandLineEndToEnd, ASheetNameThatNoSheetBearsEndsTheRun) {
  // "sheet1" differs from a real name only in case, so names are compared exactly. Nor does -a
  // help: a name that is given but not found ends the run.
  for (const char* name : {"Nope", "sheet1"}) {
    auto result = runGridwain({"-a", "-n", name, book, dir.file("out.csv")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Sheet '") + name + "' not found\n" + book +
                              ": its 2 sheets are 1 \"Sheet1\" and 2 \"Sheet2\"\n");
  }
}

TEST_F(CommandLineEndToEnd, WritesToTheOutputPathUnlessItIsEmptyOrAHyphen) {
  // The options follow both paths here, so their position does not matter.
  auto to_file = runGridwain({book, dir.file("out.csv"), "-s", "2"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(test::readFile(dir.file("out.csv")), kSheet2);

  // Run where a file named "-" would appear.
  for (const char* word : {"", "-"}) {
    // The second argument is the working directory, which is where a file named "-" would be
    // created if the word were taken as a path.
    auto result = runGridwain({book, word}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kSheet1) << word;
  }
  // With -a an output path would name a directory, so the hyphen has to be recognised in this mode
  // as well.
  auto every_sheet = runGridwain({"-a", book, "-"}, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
  EXPECT_EQ(every_sheet.out, "-------- 1 - Sheet1\n" + kSheet1 + "-------- 2 - Sheet2\n" + kSheet2);
}

TEST_F(CommandLineEndToEnd, ErrorKindsOfTheConverterEndInTwoLineBreaks) {
  auto result = runGridwain({"-s", "5", book});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Sheet with index 5 not found or can't be handled\n" + book +
                            ": its 2 sheets are 1 \"Sheet1\" and 2 \"Sheet2\"\n\n");

  std::ofstream(dir.file("exists.csv")) << "keep";
  // With -a the output has to be a directory, and an existing regular file cannot serve as one.
  auto exists = runGridwain({"-a", book, dir.file("exists.csv")});
  EXPECT_EQ(exists.status, 1);
  EXPECT_EQ(exists.err, "File " + dir.file("exists.csv") + " already exists!\n\n");
}

TEST_F(CommandLineEndToEnd, OtherFailuresGiveADiagnostic) {
  // A damaged member of a workbook given directly stays an other failure.
  test::damageMemberData(book, "xl/worksheets/sheet1.xml");
  // Sheet 1 is the default choice, so the run meets the damaged member without further options.
  // The failure gets a prefixed single line, not the blank line that follows the converter's own
  // error kinds.
  auto damaged = runGridwain({book});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err.rfind("gridwain: ", 0), 0u) << damaged.err;
  EXPECT_EQ(damaged.err.find('\n'), damaged.err.size() - 1);

  // Uses sheet 2, because sheet 1 was damaged above; the failure then comes from the output path
  // and not from the input.
  auto unwritable = runGridwain({"-s", "2", book, dir.file("no/such/dir/out.csv")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("gridwain: ", 0), 0u) << unwritable.err;
}

TEST_F(CommandLineEndToEnd, RefusesToWriteTheOutputOverTheInput) {
  std::string before = test::readFile(book);
  // The link is a different path to the same file, so comparing the two arguments as text would
  // not notice it.
  symlink(book.c_str(), dir.file("alias.xlsx").c_str());
  for (const std::string& output : {book, dir.file("alias.xlsx")}) {
    auto result = runGridwain({book, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("gridwain: ", 0), 0u) << result.err;
    // The status alone does not show whether the workbook was emptied before the refusal, so its
    // bytes are compared too.
    EXPECT_EQ(test::readFile(book), before);
  }
}

// What the parent learned from one child. wait_status is the raw value from waitpid and has to be
// read with the WIF macros.
struct PipedRun {
  int wait_status = 0;
  std::string first_line;
  std::string err;
};

TEST_F(CommandLineEndToEnd, AGivenEncodingAppliesToStandardOutputToo) {
  std::string accented =
      test::XlsxBuilder::minimal({test::stringRow(1, {"caf\xc3\xa9"})}).write(dir.file("e.xlsx"));
  // With -a the byte order mark comes once, ahead of the first delimiter line, and not once per
  // sheet.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{accented}, "caf\xc3\xa9\n"},  // without -c standard output stays UTF-8
      {{"-c", "latin1", accented}, "caf\xe9\n"},
      {{"-c", "utf-8-sig", accented},
       "\xef\xbb\xbf"
       "caf\xc3\xa9\n"},
      {{"-a", "-c", "utf_8_sig", accented},
       "\xef\xbb\xbf-------- 1 - Sheet1\ncaf\xc3\xa9\n"},  // one mark
  };
  for (const auto& [args, expected] : cases) {
    auto result = runGridwain(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
  }
  // An unknown encoding ends the run before anything reaches standard output.
  auto bogus = runGridwain({"-c", "bogus", accented});
  EXPECT_EQ(bogus.status, 1);
  EXPECT_EQ(bogus.out, "");
}

TEST_F(CommandLineEndToEnd, ListsTheSheetsAsTextAndAsJson) {
  // Names are given as XML text, so &quot; reads back as a plain quote. The literal is split after
  // \x9c because the "be" that follows would be taken as further hex digits.
  std::string listed =
      test::XlsxBuilder::withSheets({{"Data", ""},
                                     {"Say &quot;hi&quot;\\", "", R"(state="hidden")"},
                                     {"\xc3\x9c"
                                      "ber",
                                      "", R"(state="veryHidden")"}})
          .write(dir.file("listed.xlsx"));
  auto text = runGridwain({"--print-sheets", listed});
  EXPECT_EQ(text.status, 0) << text.err;
  // One line per sheet with tabs between number, name and state. Quotes and backslashes stand as
  // they are here; only the JSON form escapes them.
  EXPECT_EQ(text.out,
            "1\tData\tvisible\n2\tSay \"hi\"\\\thidden\n3\t\xc3\x9c"
            "ber\tveryHidden\n");
  auto json = runGridwain({"--print-sheets-json", listed});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, R"([{"number": 1, "name": "Data", "state": "visible"}, )"
                      R"({"number": 2, "name": "Say \"hi\"\\", "state": "hidden"}, )"
                      "{\"number\": 3, \"name\": \"\xc3\x9c"
                      R"(ber", "state": "veryHidden"}])"
                      "\n");
  // A directory as the input of a listing counts as wrong usage, hence 2 and not 1.
  auto directory = runGridwain({"--print-sheets", dir.path()});
  EXPECT_EQ(directory.status, 2);
}

TEST_F(CommandLineEndToEnd, ListsTheEncodingsWithoutAnInput) {
  auto result = runGridwain({"--print-encodings"});
  EXPECT_EQ(result.status, 0);
  // The leading line break ties the match to the start of a line, so the name has to open its own
  // entry.
  EXPECT_NE(result.out.find("\nlatin-1     latin1, l1, iso-8859-1"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nutf-8-sig "), std::string::npos);
}

TEST_F(CommandLineEndToEnd, ProgressGoesToStandardErrorOnly) {
  auto plain = runGridwain({"-a", book});
  auto reported = runGridwain({"--progress", "-a", book});
  EXPECT_EQ(reported.status, 0);
  // Standard output must be identical byte for byte with and without the option.
  EXPECT_EQ(reported.out, plain.out);
  // The pattern covers the whole text, two lines and nothing else. Row counts are fixed, but the
  // rate depends on the machine and may be any run of digits and dots.
  EXPECT_TRUE(testing::Matches(
      testing::ContainsRegex("^gridwain: sheet 1: 2 rows, 0\\.0 MB, [0-9.]+ MB/s\ngridwain: sheet "
                             "2: 1 rows, 0\\.0 MB, [0-9.]+ MB/s\n$"))(reported.err))
      << reported.err;
}

// Runs the command with standard output into a pipe whose reader stops after the first
// line. The child starts with SIGPIPE ignored, as under some shells and test runners.
PipedRun runIntoClosingPipe(const std::vector<std::string>& args, const std::string& err_path) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across execv, so the command begins in that state. Writing
    // to the closed pipe would then merely return an error, unless the command restores the
    // default action.
    signal(SIGPIPE, SIG_IGN);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out[1], 1);
    dup2(err, 2);
    // If the child kept its copy of the read end, the pipe would still have a reader after the
    // parent closed its own, and the signal would never come.
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(GRIDWAIN_BINARY)};
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves without running the test program's exit handlers
    // in the child, and status 127 shows up in the caller's assertion.
    _exit(127);
  }
  // Without this the parent would itself hold the pipe open, and its read would wait forever for a
  // child that ended without writing a line.
  close(out[1]);
  PipedRun run;
  char c;
  // Reads a single byte at a time to stop right at the first line break, which is not kept.
  while (read(out[0], &c, 1) == 1 && c != '\n')
    run.first_line += c;
  // Must come before waitpid: with the pipe full and still open, the child would block in its
  // write and the parent would wait for it endlessly.
  close(out[0]);
  waitpid(pid, &run.wait_status, 0);
  run.err = test::readFile(err_path);
  return run;
}

TEST_F(CommandLineEndToEnd, AReaderThatStopsEarlyEndsTheRunQuietly) {
  // Well over the output buffer, so the reader goes away while rows are still being written.
  const std::string filler(120, 'x');
  std::string rows;
  // Each row comes to about 130 bytes of CSV, so 15000 of them make nearly 2 MB.
  for (int r = 1; r <= 15000; ++r)
    rows += test::stringRow(r, {"row" + std::to_string(r), filler});
  std::string big = test::XlsxBuilder::minimal({rows}).write(dir.file("big.xlsx"));
  PipedRun run = runIntoClosingPipe({big}, dir.file("err.txt"));
  EXPECT_EQ(run.first_line, "row1," + filler);
  // Asserted rather than expected, because WTERMSIG has a meaning only for a process that a signal
  // ended.
  ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << "exit status " << WEXITSTATUS(run.wait_status);
  EXPECT_EQ(WTERMSIG(run.wait_status), SIGPIPE);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace gridwain
