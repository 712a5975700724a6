// Inputs without random access: standard input, pipes, FIFOs and process substitution
// are copied and converted like the file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::runProcess;

// Gives each test a small workbook on disk and a way to run the command-line program on it through
// a shell.
class StandardInput : public ::testing::Test {
 protected:
  void SetUp() override {
    book = test::XlsxBuilder::minimal({test::stringRow(1, {"a", "b"}) + test::stringRow(2, {"c"})})
               .write(dir.file("book.xlsx"));
  }
  // Runs `command` in a shell with $G the binary and $B the workbook.
  test::ProcessResult shell(const std::string& command) {
    // GRIDWAIN_BINARY must be a string literal, since it is joined to its neighbours at compile
    // time. Bash is named because process substitution, <(...), is not part of plain sh.
    return runProcess({"/bin/bash", "-c", "G=" GRIDWAIN_BINARY "; B=" + book + "; " + command},
                      dir.path());
  }

  // Also the working directory of the commands, so the FIFO and out.csv they create land here.
  test::TempDir dir;
  std::string book;
};

// The expected text is the same for each route except -a. The command with out.csv prints the file
// afterwards, so it also shows that nothing went to standard output before.
TEST_F(StandardInput, EveryKindOfStreamConvertsLikeTheFile) {
  const std::string expected = "a,b\nc\n";
  const char* commands[] = {
      "\"$G\" - < \"$B\"",
      "cat \"$B\" | \"$G\" -",
      "cat \"$B\" | \"$G\" /dev/stdin",
      "\"$G\" <(cat \"$B\")",
      "mkfifo fifo && { cat \"$B\" > fifo & } && \"$G\" fifo",
      "cat \"$B\" | \"$G\" -a -",
      "cat \"$B\" | \"$G\" - out.csv && cat out.csv",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    auto result = shell(command);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // With -a a heading line precedes the sheet.
    std::string want = std::string(command).find(" -a ") != std::string::npos
                           ? "-------- 1 - Sheet1\n" + expected
                           : expected;
    EXPECT_EQ(result.out, want);
  }
}

// The messages repeat the input word, "-" or /dev/stdin, never the name of a temporary copy. In
// the last two commands, <&- closes standard input so that opening it fails, while a directory
// opens but cannot be read.
TEST_F(StandardInput, FailuresNameTheInputAsGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"echo not a workbook | \"$G\" -",
       "Invalid xlsx file: -\n-: not a ZIP archive but a text file, such as CSV\n\n"},
      {"echo not a workbook | \"$G\" /dev/stdin",
       "Invalid xlsx file: /dev/stdin\n/dev/stdin: not a ZIP archive but a text file, such as "
       "CSV\n\n"},
      {"\"$G\" - <&-", "gridwain: standard input: cannot open: Bad file descriptor\n"},
      {"\"$G\" - < /", "gridwain: standard input: cannot read: Is a directory\n"},
  };
  for (const auto& [command, message] : cases) {
    SCOPED_TRACE(command);
    auto result = shell(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message);
  }
}

}  // namespace
}  // namespace gridwain
