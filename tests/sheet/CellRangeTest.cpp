#include "sheet/CellRange.h"
#include "sheet/RangeMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace gridwain {
namespace {

std::vector<std::string> references(const std::string& text) {
  std::vector<std::string> out;
  if (auto range = CellRange::parse(text))
    range->forEach([&](const std::string& reference) { out.push_back(reference); });
  return out;
}

TEST(CellRange, YieldsColumnByColumnTopToBottom) {
  using V = std::vector<std::string>;
  EXPECT_EQ(references("A1:B3"), (V{"A1", "A2", "A3", "B1", "B2", "B3"}));
  EXPECT_EQ(references("Y1:AB1"), (V{"Y1", "Z1", "AA1", "AB1"}));
  EXPECT_EQ(references("ZZ1:AAA1"), (V{"ZZ1", "AAA1"}));
  EXPECT_EQ(references("A01:A02"), (V{"A1", "A2"}));
  EXPECT_EQ(references("A1:A1:C9"), (V{"A1"}));
}

TEST(CellRange, LoneReferencesAreKeptUnchanged) {
  EXPECT_FALSE(CellRange::parse("$A$1"));
  RangeMap<int> map;
  map.insert("$A$1", 1);
  map.insert("whatever", 2);
  ASSERT_NE(map.find("$A$1"), nullptr);
  ASSERT_NE(map.find("whatever"), nullptr);
  EXPECT_EQ(*map.find("whatever"), 2);
  EXPECT_EQ(map.find("A1"), nullptr);
}

TEST(CellRange, MalformedReversedAndEmptyRangesYieldNothing) {
  for (const char* text : {"B3:B1", "a1:b2", "$A$1:$B$2", "A:B", "1:2", "C1:A3", "A1:"})
    EXPECT_TRUE(references(text).empty()) << text;
}

TEST(CellRange, CanonicalReferencesParseBack) {
  EXPECT_EQ(parseCanonicalReference("AB12"), std::make_pair(std::int64_t{28}, std::int64_t{12}));
  EXPECT_FALSE(parseCanonicalReference("A01"));
  EXPECT_FALSE(parseCanonicalReference("a1"));
  EXPECT_EQ(columnLetters(702), "ZZ");
  EXPECT_EQ(columnLetters(703), "AAA");
}

// The two-part form skips building the reference; it must read every split the same.
TEST(CellRange, SplitReferenceParsesAsItsConcatenation) {
  const std::pair<const char*, const char*> splits[] = {{"AB", "12"},
                                                        {"A", "01"},
                                                        {"A", "0"},
                                                        {"", "5"},
                                                        {"A", ""},
                                                        {"A1", "5"},
                                                        {"A", "B5"},
                                                        {"a", "1"},
                                                        {"A", "1x"},
                                                        {"$A", "1"},
                                                        {"ABCDEFGHIJKL", "1"},
                                                        {"ABCDEFGHIJKLM", "1"},
                                                        {"Z", "000000000000000000001"},
                                                        {"Z", "1234567890123456"},
                                                        {"Z", "123456789012345"},
                                                        {"Ä", "1"}};
  for (auto [letters, digits] : splits)
    EXPECT_EQ(parseCanonicalReference(letters, digits),
              parseCanonicalReference(std::string(letters) + digits))
        << letters << "|" << digits;
}

}  // namespace
}  // namespace gridwain
