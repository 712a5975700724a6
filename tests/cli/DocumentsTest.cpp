// The manual page and the bash completion made from the option table: the completion
// completes in a real bash, and the page is clean man(7) markup.
#include "cli/Documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "options/GridwainCommand.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace gridwain {
namespace {

// Sources the generated script in a real bash, fills in the words bash would pass, calls _gridwain
// directly and compares the joined COMPREPLY with each case.
TEST(DocumentsTest, CompletionCompletesOptionsValuesAndSheetNamesInBash) {
  test::TempDir dir;
  std::ofstream(dir.file("completion")) << formatBashCompletion(
      gridwainCommand(), "outputencoding", {"latin-1", "latin1", "utf-8"}, "sheetname");
  // The sheet names come from the command's own listing of the workbook on the line.
  std::filesystem::create_directory(dir.file("bin"));
  std::ofstream(dir.file("bin/gridwain"))
      << "#!/bin/sh\n[ \"$1 $2\" = \"--print-sheets book.xlsx\" ] || exit 1\n"
         "printf '1\\tData\\tvisible\\n2\\tMy Sheet\\thidden\\n3\\tMore\\tvisible\\n'\n"
         "printf \"4\\t\\$(touch ran)\\tvisible\\n5\\tIt's\\tvisible\\n\"\n";
  std::filesystem::permissions(dir.file("bin/gridwain"), std::filesystem::perms::owner_all);
  std::ofstream(dir.file("book.xlsx")) << "PK";
  const std::pair<std::string, std::string> cases[] = {
      {"gridwain --sheetn", "--sheetname"},
      {"gridwain --print-sheets", "--print-sheets --print-sheets-json"},
      {"gridwain -c lat", "latin-1 latin1"},
      {"gridwain --outputencoding u", "utf-8"},
      {"gridwain -d x", ""},  // a value of its own: nothing to offer
      {"gridwain -q n", "none nonnumeric"},
      {"gridwain --ignore-formats d", "date"},
      {"gridwain -l ''", "\\n \\r\\n \\r"},
      {"gridwain book.xlsx -n M", "My\\ Sheet More"},  // quoted for the command line
      {"gridwain book.xlsx -n I", "It\\'s"},
      {"gridwain book.xlsx -n '$'", "\\$\\(touch\\ ran\\)"},  // a name, never run
      {"gridwain --sheetname D book.xlsx", "Data"},
      {"gridwain -n D", ""},  // no workbook on the line yet
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    // The line is pasted into a bash array, so its quotes are resolved there: '' becomes an empty
    // word. The cursor is on the last word, except when that is book.xlsx; then index 2 is used,
    // which is D in the --sheetname case.
    std::string script = "PATH=\"$PWD/bin:$PATH\"; source completion; COMP_WORDS=(" + line +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                         "[[ ${COMP_WORDS[-1]} == book.xlsx ]] && COMP_CWORD=2; "
                         "_gridwain; echo \"${COMPREPLY[*]}\"";
    // Runs in the temporary directory, since the script finds bin, completion and the workbook
    // relative to it.
    auto result = test::runProcess({"/bin/bash", "-c", script}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected + "\n");
  }
  // A completion that evaluated sheet 4's name would have created this file there.
  EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
}

TEST(DocumentsTest, ManualPageDescribesTheInputsAndTheAcceptedValues) {
  std::string page = formatManPage(gridwainCommand());
  for (const char* expected :
       {".SH DESCRIPTION\n", "or a directory: every file below it",
        "\\- or none writes to standard output", "Accepted values: none, minimal, nonnumeric, all.",
        "Accepted values: \\en, \\er\\en, \\er.",
        "Accepted values: string, boolean, float, percentage, date, time.",
        "Accepted values: any one character; 'tab' or '\\et' for a tab; 'comma'; 'x' and a "
        "character's decimal code ('x59' is ';').",
        "Accepted values: '\\-\\-\\-\\-\\-\\-\\-\\-'; '' for no delimiter lines; '\\ef' for a "
        "form feed; 'x' and a character's decimal code ('x12' is a form feed).",
        "Accepted values: the names that \\-\\-print\\-encodings lists", ".SH EXIT STATUS\n",
        ".SH EXAMPLES\n"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
}

// Renders the page with groff and requires silence, then checks that an option can be read in the
// plain text.
TEST(DocumentsTest, ManualPageHasNoMarkupWarnings) {
  test::TempDir dir;
  std::ofstream(dir.file("gridwain.1")) << formatManPage(gridwainCommand());
  auto groff = test::runProcess({"/bin/sh", "-c", "command -v groff"});
  ASSERT_EQ(groff.status, 0) << "groff is not installed (Debian: groff-base)";
  // The -P switches turn off colour, overstruck bold and underlining, which would otherwise break
  // up the words searched for below.
  auto result = test::runProcess(
      {"/bin/sh", "-c", "groff -man -ww -Tascii -P-c -P-b -P-u gridwain.1"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // groff can warn and still exit with 0, so the error stream is checked as well.
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("--print-encodings"), std::string::npos);
}

}  // namespace
}  // namespace gridwain
