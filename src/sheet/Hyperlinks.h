#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "package/Relationships.h"
#include "sheet/RangeMap.h"
#include "sheet/render/CellText.h"

namespace gridwain {

// The targets of a sheet's hyperlinks by cell, and the anchor markup around linked cells.
class Hyperlinks {
 public:
  // Records every hyperlink of a worksheet's hyperlinks block whose relationship the
  // sheet has.
  void scan(std::string_view blockDocument, const Relationships& relationships);
  // The markup one row's links may add, all cells together: a link over a wide range
  // repeats its target in every cell, so a few bytes of XML could otherwise make a row
  // of gigabytes.
  static constexpr std::size_t kMaxRowMarkup = std::size_t{64} << 20;

  // Before the cells of each row, with its "r"; `gated` as for apply.
  void startRow(std::string_view row, bool gated) {
    rowMarkup_ = 0;
    if (gated) gate_.startRow(hyperlinks, row);
  }
  // Wraps `text` in "<a href='target'>...</a>" when the cell `cellId` of the row `row`
  // carries a link. `gated`: a cell of a row that startRow found outside every link is
  // passed over without parsing its reference.
  void apply(std::string_view cellId, std::string_view row, CellText& text, bool gated);
  bool empty() const { return hyperlinks.empty(); }

 private:
  RangeMap<std::optional<std::string_view>> hyperlinks;  // views of the relationships
  RowGate gate_;
  std::string wrapped;  // reused for every linked cell
  std::size_t rowMarkup_ = 0;
};

}  // namespace gridwain
