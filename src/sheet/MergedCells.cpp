#include "sheet/MergedCells.h"

#include "sheet/SheetFragment.h"

namespace gridwain {

void MergedCells::scan(std::string_view block_document) {
  SheetFragment fragment(block_document);
  for (const XmlElement* cell : fragment.elements("mergeCell")) {
    auto ref = cell->attribute("ref");
    if (!ref) continue;
    std::size_t colon = ref->find(':');
    if (colon == std::string_view::npos) continue;
    ranges.insert(*ref, MergedRange{parseCanonicalReference(ref->substr(0, colon)), nullptr, std::nullopt});
  }
  // A range copies the text its anchor cell records, which that cell does only when the
  // range owning it has it as anchor too.
  ranges.forEachValue([this](MergedRange& range) {
    if (!range.anchor) return;
    MergedRange* owner = ranges.findCell(range.anchor->first, range.anchor->second);
    if (owner && owner->anchor == range.anchor) range.source = owner;
  });
}

void MergedCells::apply(std::string_view columnLetters, std::string_view row, std::string& text) {
  auto cell = parseCanonicalReference(columnLetters, row);
  if (!cell) return;
  MergedRange* owner = ranges.findCell(cell->first, cell->second);
  if (!owner) return;
  if (owner->anchor == cell) {
    owner->value = text;
  } else if (owner->source && owner->source->value) {
    text = *owner->source->value;
  }
}

}  // namespace gridwain
