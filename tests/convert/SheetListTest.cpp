// The sheet list a message shows stays on one short line, however many sheets and
// however long their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/SheetList.h"

namespace gridwain {
namespace {

std::vector<SheetInfo> numbered(int count, const std::string& stem = "S") {
  std::vector<SheetInfo> sheets;
  for (int i = 1; i <= count; ++i)
    sheets.push_back({i, stem + std::to_string(i), "visible"});
  return sheets;
}

TEST(SheetList, ListsFewSheetsAndCountsTheRest) {
  struct Case {
    std::vector<SheetInfo> sheets;
    std::size_t total;
    std::string text;
  };
  const Case cases[] = {
      {{}, 0, "it lists no sheets"},
      {numbered(1), 1, "its one sheet is 1 \"S1\""},
      {numbered(3), 3, "its 3 sheets are 1 \"S1\", 2 \"S2\" and 3 \"S3\""},
      {numbered(12), 12,
       "its 12 sheets are 1 \"S1\", 2 \"S2\", 3 \"S3\", 4 \"S4\", 5 \"S5\", 6 \"S6\", 7 \"S7\", "
       "8 \"S8\", 9 \"S9\", 10 \"S10\", 11 \"S11\" and 12 \"S12\""},
      // Only the first sheets are handed over when the workbook has many.
      {numbered(12), 100000,
       "its 100000 sheets are 1 \"S1\", 2 \"S2\", 3 \"S3\", 4 \"S4\", 5 \"S5\", 6 \"S6\", "
       "7 \"S7\", 8 \"S8\", 9 \"S9\", 10 \"S10\", 11 \"S11\", 12 \"S12\" and 99988 more"},
      {{{1, std::string(40, 'x') + "tail", "visible"}},
       1,
       "its one sheet is 1 \"" + std::string(40, 'x') + "...\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describeSheets(c.sheets, c.total), c.text);
}

TEST(SheetList, CutsLongNamesAtACharacterBoundary) {
  std::string name = "a";
  for (int i = 0; i < 30; ++i)
    name += "\xc3\xa9";  // é, two bytes
  std::string text = describeSheets({{1, name, "visible"}}, 1);
  // "a" and 19 whole characters fit in 40 bytes; the 20th would not.
  std::string kept = "a";
  for (int i = 0; i < 19; ++i)
    kept += "\xc3\xa9";
  EXPECT_EQ(text, "its one sheet is 1 \"" + kept + "...\"");
}

}  // namespace
}  // namespace gridwain
