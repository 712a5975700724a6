/*
 * Feeds a sheet's hyperlink and merged-range blocks to the two scanners, cut either from the part
 * itself or from copies another fill kept. Scanning must come before cells are filled or chunk
 * starts judged, as both consult its results.
 */
#include "sheet/CellFill.h"

#include <optional>

#include "base/Text.h"
#include "sheet/SheetFragment.h"

namespace gridwain {

void CellFill::readBlocks(const ByteSource& part, const Relationships& relationships) {
  auto documents = cutBlocks(
      part, {{"<hyperlinks>", "</hyperlinks>"}, {"<mergeCells", "</mergeCells>"}}, parsePath);
  scanBlocks(documents[0], documents[1], relationships);
  // Both blocks count, wanted or not, and a sum of exactly kKeptBlockBytes is still kept.
  std::size_t size =
      (documents[0] ? documents[0]->size() : 0) + (documents[1] ? documents[1]->size() : 0);
  blocksKept = size <= kKeptBlockBytes;
  if (!blocksKept) return;
  if (findHyperlinks) hyperlinkBlock = std::move(documents[0]);
  if (findMergedRanges) mergeBlock = std::move(documents[1]);
}

void CellFill::readBlocksOf(const CellFill& model, const Relationships& relationships) {
  // The model's flags replace the constructor's before scanBlocks tests them.
  findHyperlinks = model.findHyperlinks;
  findMergedRanges = model.findMergedRanges;
  scanBlocks(model.hyperlinkBlock, model.mergeBlock, relationships);
  blocksKept = true;
}

void CellFill::scanBlocks(const std::optional<std::string>& hyperlinkDocument,
                          const std::optional<std::string>& mergeDocument,
                          const Relationships& relationships) {
  if (findHyperlinks && hyperlinkDocument) hyperlinks.scan(*hyperlinkDocument, relationships);
  if (findMergedRanges && mergeDocument) mergeCells.scan(*mergeDocument);
}

namespace {

// The number in the "r" of the row start tag at the start of `bytes` (after white space),
// as far as the bytes hold the tag: only a hint for where to cut.
std::optional<long> nextRowNumber(std::string_view bytes) {
  std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || bytes.compare(start, 5, "<row ") != 0) return {};
  // Without a '>' the length stays huge and substr clamps it to the bytes at hand.
  std::string_view tag = bytes.substr(start, bytes.find('>', start) - start);
  // The leading space skips attributes merely ending in r; `<row r="12" spans="1:3">` gives 12.
  std::size_t r = tag.find(" r=\"");
  if (r == std::string_view::npos) return {};
  std::string_view number = tag.substr(r + 4);
  return parseInteger(number.substr(0, number.find('"')));
}

}  // namespace

bool CellFill::mayStartChunk(std::string_view bytes) {
  if (mergeCells.empty()) return true;
  std::optional<long> row = nextRowNumber(bytes);
  // An unknown row allows the cut: the joiner later refuses chunks that were not self-contained.
  return !row || !mergeCells.spansInto(*row);
}

}  // namespace gridwain
