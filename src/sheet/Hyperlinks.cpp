#include "sheet/Hyperlinks.h"

#include "gridwain/errors.h"
#include "sheet/SheetFragment.h"

namespace gridwain {

void Hyperlinks::scan(std::string_view blockDocument, const Relationships& relationships) {
  SheetFragment fragment(blockDocument);
  for (const XmlElement* link : fragment.elements("hyperlink")) {
    std::string_view ref, id;
    for (const auto& [name, value] : link->attributes) {
      if (name == "ref") ref = value;
      if (name.size() >= 3 && name.compare(name.size() - 3, 3, ":id") == 0) id = value;
    }
    if (ref.empty() || id.empty()) continue;
    auto relationship = relationships.find(id);
    if (!relationship) continue;
    hyperlinks.insert(ref, relationship->target);
  }
}

void Hyperlinks::apply(std::string_view cellId, std::string_view row, CellText& text,
                       bool gated) {
  if (hyperlinks.empty()) return;
  // A reference of plain letters and the row's digits names a cell of that row.
  if (gated && !gate_.mayCover() && cellId.ends_with(row) &&
      plainColumnLetters(cellId.substr(0, cellId.size() - row.size())))
    return;
  auto* target = hyperlinks.find(cellId);
  if (!target || !*target || (*target)->empty()) return;
  constexpr std::string_view kOpen = "<a href='", kClose = "'>", kEnd = "</a>";
  rowMarkup_ += kOpen.size() + (*target)->size() + kClose.size() + kEnd.size();
  if (rowMarkup_ > kMaxRowMarkup)
    throw DataError("the row's hyperlinks add more than 64 MiB of markup");
  wrapped.assign(kOpen);
  wrapped += **target;
  wrapped += kClose;
  wrapped += text.view();
  wrapped += kEnd;
  text.take(wrapped);
}

}  // namespace gridwain
