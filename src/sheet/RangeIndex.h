#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sheet/CellRange.h"

namespace gridwain {

// Finds the latest of a list of ranges that covers a cell. A segment tree over the rows
// where ranges start and end holds each range in a few nodes; each node keeps its ranges
// as column stretches, each stretch with the latest range over it. Set-up grows with
// n log n ranges and a lookup with log² n, never with the ranges' areas, however they
// overlap. Lookups of one row share the walk down the tree.
class RangeIndex {
 public:
  RangeIndex() = default;
  // Position in `ranges` is the order: a later range wins where ranges overlap.
  // Ranges that yield no cells are never found.
  explicit RangeIndex(const std::vector<CellRange>& ranges);

  // The position of the latest range covering the cell, if any.
  std::optional<std::uint32_t> latestCovering(std::int64_t column, std::int64_t row);
  // Whether any range covers a cell of the row.
  bool coversRow(std::int64_t row) {
    if (selected_row_ != row) selectRow(row);
    return !row_nodes_.empty();
  }

 private:
  struct Stretch {
    std::int64_t first, last;  // columns
    std::uint32_t range;
  };
  using Stretches = std::vector<Stretch>;

  void insert(std::size_t node, std::size_t low, std::size_t high, std::size_t from, std::size_t to,
              const Stretch& stretch);
  void selectRow(std::int64_t row);
  static Stretches latestPerColumn(Stretches stretches);

  std::vector<std::int64_t> boundaries_;     // sorted rows where some range starts or ends + 1
  std::vector<Stretches> nodes_;             // the tree, root at 1, children at 2n and 2n + 1
  std::vector<const Stretches*> row_nodes_;  // the non-empty nodes above the selected row
  std::optional<std::int64_t> selected_row_;
};

}  // namespace gridwain
