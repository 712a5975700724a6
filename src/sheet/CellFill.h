#pragma once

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

  // Whether a pass before the rows is asked for.
  bool readsBlocks() const { return findHyperlinks || findMergedRanges; }
  // That pass, over the whole part.
  void readBlocks(const ByteSource& part, const Relationships& relationships);
  // At a cell's end: `cellId` is its "r" (absent when missing), `colNum` + `rowNum` its
  // merged-cell key.
  void apply(const std::string* cellId, std::string_view colNum, std::string_view rowNum,
             std::string& text) {
    if (!hyperlinks.empty() && cellId)
      hyperlinks.apply(*cellId, rowNum, text, parsePath == ParsePath::plain);
    if (!mergeCells.empty()) mergeCells.apply(colNum, rowNum, text, parsePath == ParsePath::plain);
  }
  // Before the cells of each row, with its "r": which rows hold no range is asked once.
  void startRow(std::string_view row) {
    if (parsePath != ParsePath::plain) return;
    if (!hyperlinks.empty()) hyperlinks.startRow(row);
    if (!mergeCells.empty()) mergeCells.startRow(row);
  }

 private:
  bool findHyperlinks;
  bool findMergedRanges;
  ParsePath parsePath;
  Hyperlinks hyperlinks;
  MergedCells mergeCells;
};

}  // namespace gridwain
