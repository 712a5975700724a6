// The manual page and the bash completion made from the option table: the completion
// completes in a real bash, and the page is clean man(7) markup.
#include "cli/Documents.h"

#include <gtest/gtest.h>

#include <fstream>

#include "options/GridwainCommand.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace gridwain {
namespace {

TEST(DocumentsTest, CompletionCompletesOptionsAndEncodingsInBash) {
  test::TempDir dir;
  std::ofstream(dir.file("completion"))
      << formatBashCompletion(gridwainCommand(), "outputencoding", {"latin-1", "latin1", "utf-8"});
  const std::pair<std::string, std::string> cases[] = {
      {"gridwain --sheetn", "--sheetname"},
      {"gridwain --print-sheets", "--print-sheets --print-sheets-json"},
      {"gridwain -c lat", "latin-1 latin1"},
      {"gridwain --outputencoding u", "utf-8"},
      {"gridwain -d x", ""},  // a value of its own: nothing to offer
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    std::string script = "source completion; COMP_WORDS=(" + line +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                         "_gridwain; echo \"${COMPREPLY[*]}\"";
    auto result = test::runProcess({"/bin/bash", "-c", script}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected + "\n");
  }
}

TEST(DocumentsTest, ManualPageHasNoMarkupWarnings) {
  test::TempDir dir;
  std::ofstream(dir.file("gridwain.1")) << formatManPage(gridwainCommand());
  auto groff = test::runProcess({"/bin/sh", "-c", "command -v groff"});
  if (groff.status != 0) GTEST_SKIP() << "no groff";
  auto result = test::runProcess(
      {"/bin/sh", "-c", "groff -man -ww -Tascii -P-c -P-b -P-u gridwain.1"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("--print-encodings"), std::string::npos);
}

}  // namespace
}  // namespace gridwain
