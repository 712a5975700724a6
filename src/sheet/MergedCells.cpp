#include "sheet/MergedCells.h"

#include <algorithm>

#include "sheet/SheetFragment.h"

namespace gridwain {

void MergedCells::scan(std::string_view block_document) {
  forEachBlockElement(block_document, "mergeCell", [this](const XmlAttributes& attrs) {
    auto ref = attrs.get("ref");
    if (!ref) return;
    std::size_t colon = ref->find(':');
    if (colon == std::string_view::npos) return;
    bool canonical = parseCanonicalReference(ref->substr(0, colon)).has_value();
    ranges.insert(*ref, MergedRange{kNone, kNone, canonical});
  });
}

// A range copies the text its anchor cell records, which that cell does only when the
// range owning it has it as anchor too. Found at the first cell, once the block's text
// is gone: the index this builds is the larger of the two.
void MergedCells::findSources() {
  sources_found_ = true;
  ranges.forEachRange([this](const CellRange& range, MergedRange& merged) {
    if (!merged.canonicalAnchor) return;
    auto owner = ranges.findCell(range.firstColumn, range.firstRow);
    if (owner.value && isAnchor(owner, range.firstColumn, range.firstRow))
      merged.source = owner.index;
  });
}

void MergedCells::apply(std::string_view columnLetters, std::string_view row, std::string& text) {
  if (!sources_found_) findSources();
  bool plain_letters =
      !columnLetters.empty() && std::all_of(columnLetters.begin(), columnLetters.end(),
                                            [](char c) { return c >= 'A' && c <= 'Z'; });
  if (plain_letters && !rowMayMerge(row)) return;
  auto cell = parseCanonicalReference(columnLetters, row);
  if (!cell) return;
  auto owner = ranges.findCell(cell->first, cell->second);
  if (!owner.value) return;
  MergedRange& merged = *owner.value;
  if (isAnchor(owner, cell->first, cell->second)) {
    if (merged.value == kNone) {
      merged.value = static_cast<std::uint32_t>(values.size());
      values.emplace_back();
    }
    values[merged.value] = text;
  } else if (merged.source != kNone) {
    if (std::uint32_t value = ranges.value(merged.source).value; value != kNone)
      text = values[value];
  }
}

// With column letters A-Z the reference is canonical only when the row is, and then names
// that row: a row no range covers holds no merged cell.
bool MergedCells::rowMayMerge(std::string_view row) {
  if (row != gated_row_) {
    gated_row_.assign(row);
    auto cell = parseCanonicalReference("A", row);
    bool digits = std::all_of(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; });
    gated_row_may_merge_ = !digits || (cell && ranges.rangeCoversRow(cell->second));
  }
  return gated_row_may_merge_;
}

}  // namespace gridwain
