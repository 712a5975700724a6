#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteSource.h"
#include "package/Relationships.h"
#include "sheet/Hyperlinks.h"
#include "sheet/MergedCells.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// What merged ranges and hyperlinks do to the texts of cells: anchor markup around linked
// cells, then the anchor's text copied into the other cells of its merged range. Both
// blocks follow the rows, so they are read in a pass over the part before the rows.
class CellFill {
 public:
  // On the general path every cell is looked up, so that the rows passed over at once on
  // the plain path are proven equal.
  CellFill(bool linkCells, bool mergeRanges, const Relationships& relationships, ParsePath path)
      : findHyperlinks(linkCells && !relationships.empty()),
        findMergedRanges(mergeRanges),
        parsePath(path) {}

  // The blocks a sheet may keep to hand to the fills of its chunks: a few thousand ranges
  // and links; larger blocks keep the sheet on one worker.
  static constexpr std::size_t kKeptBlockBytes = 1 << 20;

  // Whether a pass before the rows is asked for.
  bool readsBlocks() const { return findHyperlinks || findMergedRanges; }
  // That pass, over the whole part.
  void readBlocks(const ByteSource& part, const Relationships& relationships);
  // Whether chunks of rows can be filled apart: nothing to fill, or blocks small enough
  // to be read again by each chunk's fill.
  bool chunkable() const { return !readsBlocks() || blocksKept; }
  // Reads the blocks `model` kept, with the sheet's `relationships`, for converting chunks
  // of its rows.
  void readBlocksOf(const CellFill& model, const Relationships& relationships);
  // Before each chunk; after it, whether it needs no text of the rows before it, and the
  // anchor texts it recorded, which the sheet going on after it adopts.
  void startChunk() { mergeCells.startChunk(); }
  bool chunkSelfContained() const { return mergeCells.chunkSelfContained(); }
  MergedCells::Anchors chunkAnchors() const { return mergeCells.chunkAnchors(); }
  void adoptAnchors(const MergedCells::Anchors& anchors) { mergeCells.adoptAnchors(anchors); }
  // Whether a chunk that starts with `bytes`, the part right after a row, can fill its
  // cells without the rows before it, as far as the next row's "r" tells.
  bool mayStartChunk(std::string_view bytes);
  // At a cell's end: `cellId` is its "r" (absent when missing), `colNum` + `rowNum` its
  // merged-cell key.
  void apply(const std::string* cellId, std::string_view colNum, std::string_view rowNum,
             CellText& text) {
    if (!hyperlinks.empty() && cellId)
      hyperlinks.apply(*cellId, rowNum, text, parsePath == ParsePath::plain);
    if (!mergeCells.empty()) mergeCells.apply(colNum, rowNum, text, parsePath == ParsePath::plain);
  }
  // Before the cells of each row, with its "r": which rows hold no range is asked once.
  void startRow(std::string_view row) {
    bool gated = parsePath == ParsePath::plain;
    if (!hyperlinks.empty()) hyperlinks.startRow(row, gated);
    if (!mergeCells.empty()) mergeCells.startRow(row, gated);
  }

 private:
  // The block documents cut from a part, those asked for.
  void scanBlocks(const std::optional<std::string>& hyperlinkDocument,
                  const std::optional<std::string>& mergeDocument,
                  const Relationships& relationships);

  bool findHyperlinks;
  bool findMergedRanges;
  ParsePath parsePath;
  Hyperlinks hyperlinks;
  MergedCells mergeCells;
  bool blocksKept = false;
  std::optional<std::string> hyperlinkBlock, mergeBlock;
};

}  // namespace gridwain
