#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheet/RangeMap.h"
#include "sheet/render/CellText.h"

namespace gridwain {

// Copies the text of each merged range's anchor cell into the range's other cells,
// exactly as a map with one entry per cell of every range would: where ranges overlap
// the later one owns the cell, and a cell is an anchor only when its owner's anchor is
// the cell itself, so a range whose anchor a later range took over copies nothing. The
// other cells show the anchor's text as a view, so that a range of many cells costs its
// text once however long it is.
class MergedCells {
 public:
  // The texts of their own that the anchors may hold together (DataError beyond).
  static constexpr std::size_t kMaxAnchorBytes = std::size_t{256} << 20;
  // Records the merged ranges of a worksheet's mergeCells block.
  void scan(std::string_view blockDocument);
  // Before the cells of each row, with its "r"; `gated` as for apply.
  void startRow(std::string_view row, bool gated) {
    ++row_;
    if (gated) gate_.startRow(ranges, row);
  }
  // At a cell's end, with the key `columnLetters` + `row`: records the anchor's text, or
  // replaces a covered cell's text with its anchor's. `gated`: a row that startRow found
  // outside every range is passed over without a lookup.
  void apply(std::string_view columnLetters, std::string_view row, CellText& text, bool gated);
  bool empty() const { return ranges.empty(); }

  // The anchor texts one chunk of rows recorded, by the anchor's range: what a sheet
  // that goes on after the chunk must know.
  using Anchors = std::vector<std::pair<std::uint32_t, CellText>>;
  // From now on a chunk of rows, converted apart: it starts knowing no anchor text, and a
  // covered cell whose anchor it has not met marks it as needing the rows before it.
  void startChunk();
  bool chunkSelfContained() const { return !missedAnchor_; }
  Anchors chunkAnchors() const;
  // Takes the anchor texts of a chunk joined after the rows this one converted.
  void adoptAnchors(const Anchors& anchors);
  // Whether some range covers both row `row` - 1 and row `row`: a chunk that starts
  // there would need the rows before it.
  bool spansInto(std::int64_t row);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Kept small: a block may hold a million ranges. The anchor is the range's first cell,
  // when the range's "ref" names it canonically.
  struct MergedRange {
    std::uint32_t source = kNone;  // the range whose anchor cell holds this range's text
    std::uint32_t value = kNone;   // the anchor cell's text in `values`, once it ended
    bool canonicalAnchor = false;
  };
  // An anchor's text, a view of the shared-string table or a copy of its own, and the
  // last row whose cells show it.
  struct AnchorText {
    CellText text;
    std::uint64_t shownIn = 0;
  };
  static bool isAnchor(const RangeMap<MergedRange>::Found& owner, std::int64_t column,
                       std::int64_t row) {
    return owner.value->canonicalAnchor && owner.range->firstColumn == column &&
           owner.range->firstRow == row;
  }
  void findSources();
  // Into the range's entry of `values`, or into another while a cell of this row shows it.
  void recordAnchor(MergedRange& merged, const CellText& text);
  std::uint32_t freeEntry();

  RangeMap<MergedRange> ranges;
  std::deque<AnchorText> values;  // never moved: cells show them as views
  // Their bytes of their own: anchors of rendered text stay until the sheet ends, so a few
  // bytes of XML a range could otherwise pile up gigabytes.
  std::size_t anchorBytes_ = 0;
  // Entries a range left while a row showed them, with that row: free once it has ended.
  std::deque<std::pair<std::uint32_t, std::uint64_t>> left_;
  std::uint64_t row_ = 1;  // the row being converted, counted from 1
  bool sourcesFound_ = false;
  RowGate gate_;
  bool inChunk_ = false;
  bool missedAnchor_ = false;
  std::vector<std::uint32_t> recorded_;  // in a chunk: the ranges whose anchor it recorded
  // The rows, as [first, last] without overlaps in ascending order, that some range
  // covers together with the row before; built at the first question.
  std::vector<std::pair<std::int64_t, std::int64_t>> spannedRows_;
  bool spannedRowsFound_ = false;
};

}  // namespace gridwain
