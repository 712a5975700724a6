#include "sheet/Hyperlinks.h"

#include <string>

#include "gridwain/errors.h"
#include "sheet/SheetFragment.h"
#include "xml/XmlNames.h"

namespace gridwain {

// Streamed, not parsed into a tree: a block of millions of links would take gigabytes.
void Hyperlinks::scan(std::string_view blockDocument, const Relationships& relationships) {
  forEachBlockElement(blockDocument, "hyperlink", [&](const XmlAttributes& attrs) {
    std::string_view ref, id;
    attrs.forEach([&](std::string_view raw, std::string_view value) {
      ResolvedName name = resolveName(raw);
      if (name.prefix.empty() && name.local == "ref") ref = value;
      if (!name.prefix.empty() && name.local == "id") id = value;  // written "r:id"
    });
    if (ref.empty() || id.empty()) return;
    // The relationship's target stays in the sheet's table: one copy however many links
    // name it.
    if (relationships.contains(id)) hyperlinks.insert(ref, relationships.findTarget(id));
  });
}

void Hyperlinks::apply(std::string_view cellId, std::string_view row, CellText& text, bool gated) {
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
    throw DataError("the row's hyperlinks add more than " + std::to_string(kMaxRowMarkup >> 20) +
                    " MiB of markup");
  wrapped.assign(kOpen);
  wrapped += **target;
  wrapped += kClose;
  wrapped += text.view();
  wrapped += kEnd;
  text.take(wrapped);
}

}  // namespace gridwain
