#include "sheet/MergedCells.h"

#include <algorithm>

#include "sheet/SheetFragment.h"

namespace gridwain {

void MergedCells::scan(std::string_view blockDocument) {
  forEachBlockElement(blockDocument, "mergeCell", [this](const XmlAttributes& attrs) {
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
  sourcesFound_ = true;
  ranges.forEachRange([this](const CellRange& range, MergedRange& merged) {
    if (!merged.canonicalAnchor) return;
    auto owner = ranges.findCell(range.firstColumn, range.firstRow);
    if (owner.value && isAnchor(owner, range.firstColumn, range.firstRow))
      merged.source = owner.index;
  });
}

void MergedCells::apply(std::string_view columnLetters, std::string_view row, std::string& text,
                        bool gated) {
  if (!sourcesFound_) findSources();
  // With plain letters the reference is canonical only when the row is, and then names
  // that row.
  if (gated && !gate_.mayCover() && plainColumnLetters(columnLetters)) return;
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

}  // namespace gridwain
