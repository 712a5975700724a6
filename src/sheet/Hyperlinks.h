#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "package/Relationships.h"
#include "sheet/RangeMap.h"

namespace gridwain {

// The targets of a sheet's hyperlinks by cell, and the anchor markup around linked cells.
class Hyperlinks {
 public:
  // Records every hyperlink of a worksheet's hyperlinks block whose relationship the
  // sheet has.
  void scan(std::string_view block_document, const Relationships& relationships);
  // Wraps `text` in "<a href='target'>...</a>" when the cell `cellId` carries a link.
  void apply(std::string_view cellId, std::string& text);
  bool empty() const { return hyperlinks.empty(); }

 private:
  RangeMap<std::optional<std::string>> hyperlinks;
  std::string wrapped;  // reused for every linked cell
};

}  // namespace gridwain
