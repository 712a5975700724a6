#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sheet/RangeMap.h"

namespace gridwain {

// The cell of a merged range: where its text comes from, and that text once known.
struct MergeEntry {
  std::string copyFrom;  // the range's anchor reference, as written before its ":"
  std::optional<std::string> value;
};

// Copies the text of each merged range's anchor cell into the range's other cells.
class MergedCells {
 public:
  // Records every merged range of the loaded sheet text.
  void scan(std::string_view filedata);
  // At a cell's end: records the anchor's text, or replaces a covered cell's text.
  void apply(std::string_view key, std::string& text);
  bool empty() const { return mergeCells.empty(); }

 private:
  RangeMap<MergeEntry> mergeCells;
};

}  // namespace gridwain
