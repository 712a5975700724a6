// Context gathered as a failure passes the layers: shown in the message of the other
// failures, kept beside the exact message of the error kinds and option errors.
#include "base/FailureContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace gridwain {
namespace {

// Raises `raise` inside a cell, then a part, then a workbook, as the converter nests them.
template <class Kind>
Kind passedThroughLayers(const std::function<void()>& raise) {
  try {
    withContext({.workbook = "book.xlsx"}, [&] {
      withContext({.part = "xl/worksheets/sheet1.xml", .sheet = "Data"},
                  [&] { withContext({.part = "ignored", .cell = "B7"}, raise); });
    });
  } catch (const Kind& error) {
    return error;
  }
  ADD_FAILURE() << "nothing raised";
  return Kind("");
}

TEST(FailureContextTest, OtherFailuresShowTheContextFromTheOutsideIn) {
  auto error = passedThroughLayers<XmlError>(
      [] { throw XmlError("not well-formed", {.line = 2, .column = 27}); });
  EXPECT_STREQ(error.what(),
               "book.xlsx: ignored: sheet \"Data\": cell B7: line 2, column 27: not well-formed");
  EXPECT_EQ(error.message(), "not well-formed");
}

TEST(FailureContextTest, ErrorKindsKeepTheirMessageAndCarryTheContext) {
  auto error = passedThroughLayers<XlsxValueError>([] { throw XlsxValueError("bad date"); });
  EXPECT_STREQ(error.what(), "bad date");
  EXPECT_EQ(error.context().workbook, "book.xlsx");
  EXPECT_EQ(error.context().sheet, "Data");
  EXPECT_EQ(error.context().cell, "B7");
  EXPECT_STREQ(passedThroughLayers<OptionError>([] { throw UsageError("bad word"); }).what(),
               "bad word");
}

}  // namespace
}  // namespace gridwain
