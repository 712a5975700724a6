/*
 * Checks how range texts such as "A1:B3" turn into cells, how a map keyed by reference text finds
 * its entries, and how an index picks among overlapping ranges. The text tests go through a small
 * helper that parses a range and gathers the references it yields. The index is compared, cell by
 * cell, with a direct scan of the same list, over both fixed and random sets. The remaining tests
 * cover single references, read from one string or from two parts.
 */
#include "sheet/CellRange.h"
#include "sheet/RangeMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace gridwain {
namespace {

// Refused text and a range that yields no cells both come back as an empty list, so callers cannot
// tell the two apart.
std::vector<std::string> references(const std::string& text) {
  std::vector<std::string> out;
  if (auto range = CellRange::parse(text))
    range->forEach([&](const std::string& reference) { out.push_back(reference); });
  return out;
}

TEST(CellRange, YieldsColumnByColumnTopToBottom) {
  using V = std::vector<std::string>;
  EXPECT_EQ(references("A1:B3"), (V{"A1", "A2", "A3", "B1", "B2", "B3"}));
  // The column number carries as in counting: Z is 26, AA is 27 and AB is 28.
  EXPECT_EQ(references("Y1:AB1"), (V{"Y1", "Z1", "AA1", "AB1"}));
  EXPECT_EQ(references("ZZ1:AAA1"), (V{"ZZ1", "AAA1"}));
  // Leading zeros are accepted in a range and dropped from what it yields, while
  // parseCanonicalReference refuses "A01".
  EXPECT_EQ(references("A01:A02"), (V{"A1", "A2"}));
  // What follows the second reference has no effect: the range is A1 to A1, and C9 does not widen
  // it.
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
  // Keys that are not ranges match by their exact text, so "$A$1" does not answer for "A1".
  EXPECT_EQ(map.find("A1"), nullptr);
}

TEST(CellRange, MalformedReversedAndEmptyRangesYieldNothing) {
  for (const char* text : {"B3:B1", "a1:b2", "$A$1:$B$2", "A:B", "1:2", "C1:A3", "A1:"})
    EXPECT_TRUE(references(text).empty()) << text;
}

// The index against the plain rule: the last range in the list that holds the cell.
// Sets of ranges that overlap in every way: nested, crossing, repeated, one long range
// cut by later short ones (which makes a node's stretches grow), and random ones.
TEST(RangeIndex, FindsTheLatestRangeCoveringEachCell) {
  using Ranges = std::vector<CellRange>;
  // The fields are first column, last column, first row, last row; {5, 3, 1, 2} therefore runs
  // backwards in its columns.
  std::vector<Ranges> sets = {
      Ranges(50, CellRange{1, 2, 1, 2}),
      {{1, 8, 1, 1}, {3, 3, 1, 1}, {5, 6, 1, 1}, {2, 7, 2, 2}},
      {{1, 8, 1, 8}, {2, 7, 2, 7}, {3, 6, 3, 6}, {1, 8, 1, 8}, {4, 5, 4, 5}},
      {{4, 4, 1, 8}, {1, 8, 4, 4}, {3, 5, 3, 5}, {2, 2, 0, 0}, {5, 3, 1, 2}},
      {{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}, {1, 2, 1, 1}},
  };
  // The fixed seed keeps the random sets the same from run to run, so a reported set number can be
  // looked up again.
  std::mt19937 random(20261231);
  std::uniform_int_distribution<std::int64_t> coordinate(1, 9);
  for (int set = 0; set < 40; ++set) {
    Ranges ranges;
    for (int k = 0; k < 1 + set; ++k) {
      std::int64_t c1 = coordinate(random), c2 = coordinate(random);
      std::int64_t r1 = coordinate(random), r2 = coordinate(random);
      ranges.push_back({std::min(c1, c2), std::max(c1, c2), std::min(r1, r2), std::max(r1, r2)});
    }
    sets.push_back(ranges);
  }
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const Ranges& ranges = sets[s];
    RangeIndex index(ranges);
    // Coordinates 0 and 10 lie just outside the random ranges, which stay within 1 to 9.
    for (std::int64_t row = 0; row <= 10; ++row) {
      bool rowCovered = false;
      for (std::int64_t column = 0; column <= 10; ++column) {
        std::optional<std::uint32_t> expected;
        // Later matches overwrite earlier ones. In the second set, column 3 of row 1 lies in
        // ranges 0 and 1 and expects 1, while column 4 expects 0.
        for (std::uint32_t k = 0; k < ranges.size(); ++k)
          if (ranges[k].area() != 0 && ranges[k].contains(column, row)) expected = k;
        rowCovered = rowCovered || expected.has_value();
        EXPECT_EQ(index.latestCovering(column, row), expected)
            << "set " << s << ", column " << column << ", row " << row;
      }
      EXPECT_EQ(index.coversRow(row), rowCovered) << "set " << s << ", row " << row;
    }
  }
}

TEST(CellRange, CanonicalReferencesParseBack) {
  // AB is 1 * 26 + 2 = 28, and the pair holds the column before the row.
  EXPECT_EQ(parseCanonicalReference("AB12"), std::make_pair(std::int64_t{28}, std::int64_t{12}));
  EXPECT_FALSE(parseCanonicalReference("A01"));
  EXPECT_FALSE(parseCanonicalReference("a1"));
  EXPECT_EQ(columnLetters(702), "ZZ");
  EXPECT_EQ(columnLetters(703), "AAA");
}

// The two-part form skips building the reference; it must read every split the same.
TEST(CellRange, SplitReferenceParsesAsItsConcatenation) {
  // Some splits fall in the wrong place on purpose: "A1" with "5" must read as "A15" does. The
  // long ones vary the length of each part.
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
