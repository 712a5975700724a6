#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sheet/CellRange.h"

namespace gridwain {

// Finds the latest of a list of ranges that covers a cell. A segment tree over the rows
// where ranges start and end holds each range in a few nodes; each node keeps its ranges
// as column stretches, each stretch with the latest range over it. Set-up grows with
// n log n ranges and a lookup with log² n, never with the ranges' areas, however they
// overlap. Lookups of one row share the walk down the tree. The nodes are numbered in
// depth-first order, 2n - 1 of them for n row stretches, and their column stretches lie
// back to back in one array, so a million ranges take a few tens of megabytes.
class RangeIndex {
 public:
  RangeIndex() = default;
  // Position in `ranges` is the order: a later range wins where ranges overlap.
  // Ranges that yield no cells are never found.
  explicit RangeIndex(std::span<const CellRange> ranges);

  // The position of the latest range covering the cell, if any.
  std::optional<std::uint32_t> latestCovering(std::int64_t column, std::int64_t row);
  // Whether any range covers a cell of the row.
  bool coversRow(std::int64_t row) {
    if (selectedRow_ != row) selectRow(row);
    return !rowNodes_.empty();
  }

 private:
  struct Stretch {
    std::int64_t first, last;  // columns
    std::uint32_t range;
  };
  using Stretches = std::vector<Stretch>;

  struct Span {
    const Stretch* begin;
    const Stretch* end;
  };
  // Visits every node whose leaves [low, high) lie within [from, to) and whose parent's do
  // not: the nodes that hold a range over those leaves.
  template <class Visit>  // Visit(std::uint32_t node)
  static void forEachNode(std::uint32_t node, std::size_t low, std::size_t high, std::size_t from,
                          std::size_t to, Visit&& visit);
  void place(std::span<const CellRange> ranges, std::size_t leaves);
  bool settleInPlace();
  void settleAnew();
  void selectRow(std::int64_t row);
  static void appendLatestPerColumn(std::span<Stretch> stretches, Stretches& result);
  class ColumnSweep;

  std::vector<std::int64_t> boundaries_;  // sorted rows where some range starts or ends + 1
  // The tree: the root is node 0; a node over [low, high) has its children at node + 1
  // and node + 2 (middle - low). Node i's stretches are stretches_[offsets_[i],
  // offsets_[i + 1]).
  std::vector<std::uint32_t> offsets_;
  Stretches stretches_;
  std::vector<Span> rowNodes_;  // the non-empty nodes above the selected row
  std::optional<std::int64_t> selectedRow_;
  // The rows [stretchFirst_, stretchEnd_) around the selected row share its nodes.
  std::int64_t stretchFirst_ = 0;
  std::int64_t stretchEnd_ = 0;
};

}  // namespace gridwain
