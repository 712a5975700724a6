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
    ranges.insert(*ref, MergedRange{parseCanonicalReference(ref->substr(0, colon))});
  });
}

// A range copies the text its anchor cell records, which that cell does only when the
// range owning it has it as anchor too. Found at the first cell, once the block's text
// is gone: the index this builds is the larger of the two.
void MergedCells::findSources() {
  sources_found_ = true;
  ranges.forEachValue([this](MergedRange& range) {
    if (!range.anchor) return;
    MergedRange* owner = ranges.findCell(range.anchor->first, range.anchor->second);
    if (owner && owner->anchor == range.anchor) range.source = owner;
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
  MergedRange* owner = ranges.findCell(cell->first, cell->second);
  if (!owner) return;
  if (owner->anchor == cell) {
    if (owner->value == kNone) {
      owner->value = static_cast<std::uint32_t>(values.size());
      values.emplace_back();
    }
    values[owner->value] = text;
  } else if (owner->source && owner->source->value != kNone) {
    text = values[owner->source->value];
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
