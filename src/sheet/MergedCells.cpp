#include "sheet/MergedCells.h"

#include "sheet/SheetFragment.h"

namespace gridwain {

void MergedCells::scan(std::string_view filedata) {
  auto fragment = SheetFragment::cut(filedata, "<mergeCells", "</mergeCells>");
  if (!fragment) return;
  for (const XmlElement* cell : fragment->elements("mergeCell")) {
    auto ref = cell->attribute("ref");
    if (!ref) continue;
    std::size_t colon = ref->find(':');
    if (colon == std::string_view::npos) continue;
    mergeCells.insert(*ref, MergeEntry{std::string(ref->substr(0, colon)), std::nullopt});
  }
}

void MergedCells::apply(std::string_view key, std::string& text) {
  if (mergeCells.empty()) return;
  MergeEntry* entry = mergeCells.find(key);
  if (!entry) return;
  if (entry->copyFrom == key) {
    entry->value = text;
    return;
  }
  MergeEntry* anchor = mergeCells.find(entry->copyFrom);
  if (anchor && anchor->value) text = *anchor->value;
}

}  // namespace gridwain
