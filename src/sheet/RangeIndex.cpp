#include "sheet/RangeIndex.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace gridwain {

RangeIndex::RangeIndex(std::span<const CellRange> ranges) {
  boundaries_.reserve(2 * ranges.size());
  for (const CellRange& range : ranges) {
    if (range.area() == 0) continue;
    boundaries_.push_back(range.firstRow);
    boundaries_.push_back(range.lastRow + 1);
  }
  std::sort(boundaries_.begin(), boundaries_.end());
  boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
  boundaries_.shrink_to_fit();
  if (boundaries_.size() >= 2) place(ranges, boundaries_.size() - 1);
}

template <class Visit>
void RangeIndex::forEachNode(std::uint32_t node, std::size_t low, std::size_t high,
                             std::size_t from, std::size_t to, Visit&& visit) {
  if (to <= low || high <= from) return;
  if (from <= low && high <= to) {
    visit(node);
    return;
  }
  std::size_t middle = low + (high - low) / 2;
  forEachNode(node + 1, low, middle, from, to, visit);
  forEachNode(node + static_cast<std::uint32_t>(2 * (middle - low)), middle, high, from, to, visit);
}

// Two passes over the ranges: the first counts each node's stretches, the second puts
// them in place; then each node's become disjoint, the latest range over each.
void RangeIndex::place(std::span<const CellRange> ranges, std::size_t leaves) {
  std::size_t nodes = 2 * leaves - 1;
  auto leaf = [&](std::int64_t row) {
    return static_cast<std::size_t>(std::lower_bound(boundaries_.begin(), boundaries_.end(), row) -
                                    boundaries_.begin());
  };
  auto forEachPlace = [&](auto&& visit) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      const CellRange& range = ranges[i];
      if (range.area() == 0) continue;
      forEachNode(0, 0, leaves, leaf(range.firstRow), leaf(range.lastRow + 1),
                  [&](std::uint32_t node) { visit(node, i); });
    }
  };
  std::vector<std::uint32_t> next(nodes + 1, 0);
  forEachPlace([&](std::uint32_t node, std::size_t) { ++next[node + 1]; });
  for (std::size_t node = 0; node < nodes; ++node)
    next[node + 1] += next[node];
  stretches_.resize(next[nodes]);
  forEachPlace([&](std::uint32_t node, std::size_t i) {
    const CellRange& range = ranges[i];
    stretches_[next[node]++] =
        Stretch{range.firstColumn, range.lastColumn, static_cast<std::uint32_t>(i)};
  });
  // Each entry now holds where the next node's stretches begin: one place to the right.
  std::rotate(next.rbegin(), next.rbegin() + 1, next.rend());
  next[0] = 0;
  offsets_ = std::move(next);
  if (!settleInPlace()) settleAnew();
}

// Makes each node's stretches disjoint where they stand, as they nearly always fit: a
// shorter set is padded with copies of its last stretch, which lookups find alike. False
// when a node's set grows, leaving the nodes so far settled and the others as placed.
bool RangeIndex::settleInPlace() {
  Stretches settled;
  for (std::size_t node = 0; node + 1 < offsets_.size(); ++node) {
    auto begin = stretches_.begin() + offsets_[node], end = stretches_.begin() + offsets_[node + 1];
    if (begin == end) continue;
    settled.clear();
    appendLatestPerColumn(std::span<Stretch>(begin, end), settled);
    if (settled.size() > static_cast<std::size_t>(end - begin)) return false;
    auto filled = std::copy(settled.begin(), settled.end(), begin);
    std::fill(filled, end, settled.back());
  }
  return true;
}

// Settles every node into a new array, where a node's set may grow.
void RangeIndex::settleAnew() {
  Stretches placed = std::move(stretches_);
  stretches_.clear();
  for (std::size_t node = 0; node + 1 < offsets_.size(); ++node) {
    std::size_t begin = offsets_[node], end = offsets_[node + 1];
    offsets_[node] = static_cast<std::uint32_t>(stretches_.size());
    appendLatestPerColumn(std::span<Stretch>(placed.data() + begin, placed.data() + end),
                          stretches_);
    offsets_[node + 1] = static_cast<std::uint32_t>(end);
  }
  offsets_.back() = static_cast<std::uint32_t>(stretches_.size());
}

// Disjoint stretches in column order, each carrying the latest range over it; reorders
// `stretches`. A sweep over the columns with a heap of the open stretches, latest on top.
// A stretch that the top outlasts and outranks can never show, so it is not kept: a
// node of a million copies of one range holds one stretch in the heap, not a million.
void RangeIndex::appendLatestPerColumn(std::span<Stretch> stretches, Stretches& result) {
  if (stretches.empty()) return;
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    return a.first != b.first ? a.first < b.first : a.range > b.range;
  });
  auto earlier = [](const Stretch& a, const Stretch& b) { return a.range < b.range; };
  Stretches open;
  std::size_t first = result.size(), next = 0;
  std::int64_t at = stretches.front().first;
  for (;;) {
    for (; next < stretches.size() && stretches[next].first <= at; ++next) {
      const Stretch& s = stretches[next];
      if (!open.empty() && open.front().range > s.range && open.front().last >= s.last) continue;
      open.push_back(s);
      std::push_heap(open.begin(), open.end(), earlier);
    }
    while (!open.empty() && open.front().last < at) {
      std::pop_heap(open.begin(), open.end(), earlier);
      open.pop_back();
    }
    if (open.empty()) {
      if (next == stretches.size()) return;
      at = stretches[next].first;
      continue;
    }
    // The top holds until it ends or a stretch starts that might outrank it.
    std::int64_t last = open.front().last;
    if (next < stretches.size()) last = std::min(last, stretches[next].first - 1);
    std::uint32_t range = open.front().range;
    if (result.size() > first && result.back().range == range && result.back().last + 1 == at)
      result.back().last = last;
    else
      result.push_back(Stretch{at, last, range});
    at = last + 1;
  }
}

void RangeIndex::selectRow(std::int64_t row) {
  selectedRow_ = row;
  // The rows between two boundaries lie under the same nodes: the next rows of a sheet
  // nearly always do.
  if (row >= stretchFirst_ && row < stretchEnd_) return;
  rowNodes_.clear();
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  if (boundaries_.size() < 2 || row < boundaries_.front()) {
    stretchFirst_ = kLowest;
    stretchEnd_ = boundaries_.size() < 2 ? kHighest : boundaries_.front();
    return;
  }
  if (row >= boundaries_.back()) {
    stretchFirst_ = boundaries_.back(), stretchEnd_ = kHighest;
    return;
  }
  auto leaf = static_cast<std::size_t>(
      std::upper_bound(boundaries_.begin(), boundaries_.end(), row) - boundaries_.begin() - 1);
  stretchFirst_ = boundaries_[leaf], stretchEnd_ = boundaries_[leaf + 1];
  std::size_t node = 0, low = 0, high = boundaries_.size() - 1;
  for (;;) {
    if (offsets_[node] != offsets_[node + 1])
      rowNodes_.push_back(
          {stretches_.data() + offsets_[node], stretches_.data() + offsets_[node + 1]});
    if (high - low == 1) return;
    std::size_t middle = low + (high - low) / 2;
    if (leaf < middle) {
      node = node + 1, high = middle;
    } else {
      node = node + 2 * (middle - low), low = middle;
    }
  }
}

std::optional<std::uint32_t> RangeIndex::latestCovering(std::int64_t column, std::int64_t row) {
  if (selectedRow_ != row) selectRow(row);
  std::optional<std::uint32_t> latest;
  for (const Span& span : rowNodes_) {
    auto after = std::upper_bound(span.begin, span.end, column,
                                  [](std::int64_t c, const Stretch& s) { return c < s.first; });
    if (after == span.begin) continue;
    const Stretch& s = *(after - 1);
    if (s.last >= column && (!latest || s.range > *latest)) latest = s.range;
  }
  return latest;
}

}  // namespace gridwain
