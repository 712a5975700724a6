/*
 * Keeps a row's cells in arrival order in the first used_ entries and looks keys up through a hash
 * index only once a key fails to rise. buildRecord sorts the entries if needed and lays out views
 * of them. A reference from at holds only until the next call, which may grow entries_.
 */
#include "sheet/RowCells.h"

#include <algorithm>
#include <bit>

namespace gridwain {

void RowCells::clear() {
  if (!ascending_) {
    for (std::size_t i = 0; i < used_; ++i)
      *probe(entries_[i].first) = 0;
  }
  used_ = 0;
  ascending_ = true;
}

CellText& RowCells::at(std::int64_t key) {
  if (ascending_) {
    if (used_ == 0 || key > entries_[used_ - 1].first) return append(key);
    buildIndex();
  }
  std::size_t* slot = probe(key);
  if (*slot != 0) return entries_[*slot - 1].second;
  CellText& text = append(key);
  // append leaves slot valid, but buildIndex may move the index and enters the new key itself.
  // With 64 slots, the 33rd entry triggers it and the size becomes 256.
  if (2 * used_ > index_.size()) {
    buildIndex();
  } else {
    *slot = used_;
  }
  return text;
}

CellText& RowCells::append(std::int64_t key) {
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[used_++];
  entry.first = key;
  entry.second.clear();
  return entry.second;
}

// Rebuilds the index over the entries so far, at most half full.
void RowCells::buildIndex() {
  ascending_ = false;
  std::size_t size = std::bit_ceil(std::max<std::size_t>(64, 4 * used_));
  if (index_.size() < size) index_.resize(size);
  // Slots left from an earlier row must not be read as positions in this one.
  std::fill(index_.begin(), index_.end(), 0);
  for (std::size_t i = 0; i < used_; ++i)
    *probe(entries_[i].first) = i + 1;
}

std::size_t* RowCells::probe(std::int64_t key) {
  std::size_t mask = index_.size() - 1;
  std::size_t at =
      static_cast<std::size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL >> 20) &
      mask;
  // Ends at the key's slot or at a free one, which exists because the index is kept at most half
  // full.
  while (index_[at] != 0 && entries_[index_[at] - 1].first != key)
    at = (at + 1) & mask;
  return &index_[at];
}

void RowCells::buildRecord(std::vector<std::string_view>& record) {
  auto begin = entries_.begin();
  auto end = begin + static_cast<std::ptrdiff_t>(used_);
  if (!ascending_) {
    // The index points at positions that sorting moves: drop it first.
    for (std::size_t i = 0; i < used_; ++i)
      *probe(entries_[i].first) = 0;
    ascending_ = true;
    std::sort(begin, end, [](const Entry& a, const Entry& b) { return a.first < b.first; });
  }
  record.clear();
  // Needs at least one entry, which endRow ensures. Keys 0 and 3 give four fields, keys -2 and 5
  // only two.
  std::int64_t smallest = begin->first;
  if (smallest >= 0)
    record.assign(static_cast<std::size_t>((end - 1)->first) + 1, std::string_view());
  for (auto it = begin; it != end; ++it) {
    if (smallest >= 0)
      record[static_cast<std::size_t>(it->first)] = it->second.view();
    else
      record.push_back(it->second.view());
  }
}

}  // namespace gridwain
