// The index of ranges against a scan of every range, for lookups row after row (as a sheet
// makes them, where the rows between two boundaries share one walk down the tree) and in
// any order.
#include "sheet/RangeIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace gridwain {
namespace {

std::optional<std::uint32_t> latestByScan(const std::vector<CellRange>& ranges, std::int64_t column,
                                          std::int64_t row) {
  std::optional<std::uint32_t> latest;
  for (std::uint32_t i = 0; i < ranges.size(); ++i) {
    const CellRange& r = ranges[i];
    if (r.firstColumn <= column && column <= r.lastColumn && r.firstRow <= row && row <= r.lastRow)
      latest = i;
  }
  return latest;
}

bool rowCoveredByScan(const std::vector<CellRange>& ranges, std::int64_t row) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const CellRange& r) {
    return r.area() != 0 && r.firstRow <= row && row <= r.lastRow;
  });
}

TEST(RangeIndex, FindsWhatAScanOfEveryRangeFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<CellRange> ranges;
    std::uniform_int_distribution<int> count(0, 12), start(1, 40), length(0, 6);
    for (int i = count(random); i > 0; --i) {
      std::int64_t column = start(random), row = start(random);
      // Now and then a reversed range, which yields no cells.
      ranges.push_back(
          {column, column + length(random) - (i % 7 == 0 ? 8 : 0), row, row + length(random)});
    }
    RangeIndex index(ranges);
    std::vector<std::int64_t> rows(50);
    std::iota(rows.begin(), rows.end(), 0);
    std::vector<std::int64_t> shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& order : {rows, shuffled}) {
      for (std::int64_t row : order) {
        ASSERT_EQ(index.coversRow(row), rowCoveredByScan(ranges, row)) << round << " row " << row;
        for (std::int64_t column = 0; column < 50; ++column)
          ASSERT_EQ(index.latestCovering(column, row), latestByScan(ranges, column, row))
              << round << " cell " << column << "," << row;
      }
    }
  }
}

}  // namespace
}  // namespace gridwain
