// A workbook path without random access (a pipe) is copied whole and converted, leaving
// nothing behind in the temporary directory; the test of which inputs need the copy
// stands beside the copy's own tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "gridwain/gridwain.h"
#include "support/PipeInput.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

TEST(PipeInputTest, ConvertsThroughItsPathLeavingNothingBehind) {
  test::TempDir dir, temporary;
  std::string book = test::readFile(
      test::XlsxBuilder::minimal({test::stringRow(1, {"a", "b"})}).write(dir.file("book.xlsx")));
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  test::PipeInput pipe(book);
  Gridwain converter(pipe.path());
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  std::ostringstream out;
  converter.convert(out);
  EXPECT_EQ(out.str(), "a,b\n");
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace gridwain
