#include <gtest/gtest.h>

#include <string>

#include "gridwain/gridwain.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

// The sheet stream reads a worksheet member a second time when its fast scanner meets
// markup it leaves to expat; the records must come out once each, as from a plain part.
std::string rows(int count) {
  std::string body;
  for (int r = 1; r <= count; ++r)
    body += test::stringRow(r, {"r" + std::to_string(r), "x"});
  return body;
}

class SheetReread : public testing::TestWithParam<bool> {};

TEST_P(SheetReread, LateUnusualMarkupGivesEveryRecordOnce) {
  ConverterOptions options;
  options.merge_cells = GetParam();  // the part then comes from memory instead of the member
  std::string plain =
      test::convertToString(test::XlsxBuilder::minimal({rows(400)}).writeTemp(), options);
  std::string commented =
      rows(400) + "<!-- the scanner stops here -->" + test::stringRow(401, {"last"});
  std::string converted =
      test::convertToString(test::XlsxBuilder::minimal({commented}).writeTemp(), options);
  EXPECT_EQ(converted, plain + "last\n");
}

INSTANTIATE_TEST_SUITE_P(FromMemberOrMemory, SheetReread, testing::Bool());

}  // namespace
}  // namespace gridwain
