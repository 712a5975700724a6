// Copies of inputs without random access, in memory and beyond the bound in a
// temporary file that never shows in the temporary directory.
#include "cli/WorkbookInput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/PipeInput.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::PipeInput;

bool isEmptyDirectory(const std::string& path) {
  return std::filesystem::is_empty(path);
}

TEST(WorkbookInputTest, ConvertsCopiesInMemoryAndInATemporaryFileLeavingNothingBehind) {
  test::TempDir dir, temporary;
  std::string book = test::readFile(
      test::XlsxBuilder::minimal({test::stringRow(1, {"a", "b"})}).write(dir.file("book.xlsx")));
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  for (std::size_t memory_limit : {WorkbookInput::kMemoryLimit, std::size_t{16}}) {
    SCOPED_TRACE(memory_limit);
    PipeInput pipe(book);
    ASSERT_TRUE(needsCopy(pipe.path()));
    WorkbookInput input(pipe.path(), {}, memory_limit);
    EXPECT_TRUE(isEmptyDirectory(temporary.path()));
    std::ostringstream out;
    input.book().convert(out);
    EXPECT_EQ(out.str(), "a,b\n");
  }
  ::unsetenv("TMPDIR");
}

TEST(WorkbookInputTest, OnlyInputsWithoutRandomAccessAreCopied) {
  test::TempDir dir;
  std::string book =
      test::XlsxBuilder::minimal({test::stringRow(1, {"a"})}).write(dir.file("book.xlsx"));
  EXPECT_TRUE(needsCopy("-"));
  EXPECT_FALSE(needsCopy(book));
  EXPECT_FALSE(needsCopy(dir.path()));           // a directory is walked instead
  EXPECT_FALSE(needsCopy(dir.file("missing")));  // fails as an invalid workbook, by its path
}

}  // namespace
}  // namespace gridwain
