/*
 * Spreads the text of each merged range's first cell over the range's other cells while rows are
 * converted in order. The ranges are scanned first; the first cell applied then settles which
 * range's anchor each one copies from. After that, a cell either stores its text in `values` or
 * receives a view of a stored one. The row counter guards those views: an entry shown in the
 * current row is not overwritten until the counter moves on.
 */
#include "sheet/MergedCells.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "gridwain/errors.h"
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
    // With A1:A5 followed by A1:B1, the later range owns A1, so both take it as source and A3
    // shows the text recorded for A1:B1.
    auto owner = ranges.findCell(range.firstColumn, range.firstRow);
    if (owner.value && isAnchor(owner, range.firstColumn, range.firstRow))
      merged.source = owner.index;
  });
}

void MergedCells::apply(std::string_view columnLetters, std::string_view row, CellText& text,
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
    // Tested before recordAnchor sets the value, so a range is listed once per chunk even if its
    // anchor cell comes twice.
    if (inChunk_ && merged.value == kNone) recorded_.push_back(owner.index);
    recordAnchor(merged, text);
  } else if (merged.source != kNone) {
    // Outside a chunk, a cell met before its anchor's text is recorded keeps its own text.
    if (std::uint32_t value = ranges.value(merged.source).value; value != kNone) {
      text.refer(values[value].text.view());
      values[value].shownIn = row_;
    } else if (inChunk_)
      missedAnchor_ = true;  // the anchor may lie before the chunk: one thread must say
  }
}

void MergedCells::startChunk() {
  // These ranges hold indexes into `values`, which would dangle once it is cleared.
  for (std::uint32_t range : recorded_)
    ranges.value(range).value = kNone;
  recorded_.clear();
  values.clear();
  anchorBytes_ = 0;
  left_.clear();
  inChunk_ = true;
  missedAnchor_ = false;
}

MergedCells::Anchors MergedCells::chunkAnchors() const {
  Anchors anchors;
  anchors.reserve(recorded_.size());
  for (std::uint32_t range : recorded_)
    anchors.emplace_back(range, CellText()).second.assign(values[ranges.value(range).value].text);
  return anchors;
}

void MergedCells::adoptAnchors(const Anchors& anchors) {
  ++row_;  // between rows: no cell shows an entry
  for (const auto& [range, text] : anchors)
    recordAnchor(ranges.value(range), text);
}

void MergedCells::recordAnchor(MergedRange& merged, const CellText& text) {
  // If A1, B1 and A1 again come in one row under A1:B1, B1 still views the first text, so the
  // second goes into another entry.
  if (merged.value == kNone || values[merged.value].shownIn == row_) {
    if (merged.value != kNone) left_.emplace_back(merged.value, row_);
    merged.value = freeEntry();
  }
  CellText& held = values[merged.value].text;
  // A reused entry still holds its old text, counted until here, so its bytes come off before the
  // new ones are added.
  anchorBytes_ -= held.ownedSize();
  held.assign(text);
  anchorBytes_ += held.ownedSize();
  if (anchorBytes_ > kMaxAnchorBytes)
    throw DataError("the merged cells' anchor texts take more than " +
                    std::to_string(kMaxAnchorBytes >> 20) + " MiB");
}

std::uint32_t MergedCells::freeEntry() {
  // Entries are queued with a row number that never falls, so the front is the first to come free:
  // one left in row 7 is reusable from row 8.
  if (!left_.empty() && left_.front().second < row_) {
    std::uint32_t entry = left_.front().first;
    left_.pop_front();
    return entry;
  }
  values.emplace_back();
  return static_cast<std::uint32_t>(values.size() - 1);
}

bool MergedCells::spansInto(std::int64_t row) {
  if (!spannedRowsFound_) {
    spannedRowsFound_ = true;
    ranges.forEachRange([this](const CellRange& range, MergedRange&) {
      if (range.lastRow > range.firstRow)
        spannedRows_.emplace_back(range.firstRow + 1, range.lastRow);
    });
    std::sort(spannedRows_.begin(), spannedRows_.end());
    // Merges overlapping and adjoining intervals in place: rows 2 to 5 give [3, 5], rows 5 to 8
    // give [6, 8], and together they become [3, 8].
    std::size_t kept = 0;
    for (const auto& rows : spannedRows_) {
      if (kept > 0 && rows.first <= spannedRows_[kept - 1].second + 1)
        spannedRows_[kept - 1].second = std::max(spannedRows_[kept - 1].second, rows.second);
      else
        spannedRows_[kept++] = rows;
    }
    spannedRows_.resize(kept);
  }
  // The maximum as second member puts `after` past every interval starting at `row` or earlier; as
  // they are disjoint, only the one before it can contain `row`.
  auto after = std::upper_bound(spannedRows_.begin(), spannedRows_.end(),
                                std::pair{row, std::numeric_limits<std::int64_t>::max()});
  return after != spannedRows_.begin() && std::prev(after)->second >= row;
}

}  // namespace gridwain
