#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheet/render/CellText.h"

namespace gridwain {

// The texts of one row by column key, at most one per key: a cell whose key an earlier
// cell of the row already has takes over that cell's text. Cells nearly always arrive in
// ascending columns and are simply appended; the first one out of order switches the row
// to a hash index. Entries and index are reused from row to row, so a row costs no heap
// allocation once the widest row has been seen.
class RowCells {
 public:
  void clear();
  // The text of `key`: empty for a new key, the earlier cell's text for a repeated one.
  CellText& at(std::int64_t key);
  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  // The record: with a negative smallest key the texts in ascending key order, else each
  // text at its key with "" in the fields between. The views point into the entries
  // or into the tables they refer to.
  void buildRecord(std::vector<std::string_view>& record);

 private:
  using Entry = std::pair<std::int64_t, CellText>;
  CellText& append(std::int64_t key);
  void buildIndex();
  std::size_t* probe(std::int64_t key);

  std::vector<Entry> entries_;
  std::size_t used_ = 0;
  bool ascending_ = true;
  std::vector<std::size_t> index_;  // open addressing: entry position + 1, 0 when free
};

}  // namespace gridwain
