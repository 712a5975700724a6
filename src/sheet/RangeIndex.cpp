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

// The sweep over the columns of stretches sorted by their first column, the latest range
// first among those of one column: a heap of the stretches open at the column reached,
// latest on top. A stretch that the top outlasts and outranks can never show, so it is
// not kept: a node of a million copies of one range holds one stretch in the heap, not a
// million.
class RangeIndex::ColumnSweep {
 public:
  explicit ColumnSweep(std::span<const Stretch> sorted)
      : stretches_(sorted), at_(sorted.front().first) {}

  // The next columns that show one range, from where the last ended; absent at the end.
  std::optional<Stretch> next() {
    openStarted();
    closeEnded();
    while (open_.empty()) {
      if (next_ == stretches_.size()) return std::nullopt;
      at_ = stretches_[next_].first;
      openStarted();
      closeEnded();
    }
    // The top holds until it ends or a stretch starts that might outrank it.
    std::int64_t last = open_.front().last;
    if (next_ < stretches_.size()) last = std::min(last, stretches_[next_].first - 1);
    Stretch shown{at_, last, open_.front().range};
    at_ = last + 1;
    return shown;
  }

 private:
  static bool earlier(const Stretch& a, const Stretch& b) { return a.range < b.range; }

  void openStarted() {
    for (; next_ < stretches_.size() && stretches_[next_].first <= at_; ++next_) {
      const Stretch& s = stretches_[next_];
      if (!open_.empty() && open_.front().range > s.range && open_.front().last >= s.last) continue;
      open_.push_back(s);
      std::push_heap(open_.begin(), open_.end(), earlier);
    }
  }

  void closeEnded() {
    while (!open_.empty() && open_.front().last < at_) {
      std::pop_heap(open_.begin(), open_.end(), earlier);
      open_.pop_back();
    }
  }

  std::span<const Stretch> stretches_;
  std::size_t next_ = 0;
  std::int64_t at_;
  Stretches open_;
};

// Disjoint stretches in column order, each carrying the latest range over it; reorders
// `stretches`.
void RangeIndex::appendLatestPerColumn(std::span<Stretch> stretches, Stretches& result) {
  if (stretches.empty()) return;
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    return a.first != b.first ? a.first < b.first : a.range > b.range;
  });
  std::size_t first = result.size();
  ColumnSweep sweep(stretches);
  while (std::optional<Stretch> shown = sweep.next()) {
    if (result.size() > first && result.back().range == shown->range &&
        result.back().last + 1 == shown->first)
      result.back().last = shown->last;
    else
      result.push_back(*shown);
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
