#include "sheet/CellFill.h"

#include "sheet/SheetFragment.h"

namespace gridwain {

void CellFill::readBlocks(const ByteSource& part, const Relationships& relationships) {
  auto documents = cutBlocks(
      part, {{"<hyperlinks>", "</hyperlinks>"}, {"<mergeCells", "</mergeCells>"}}, parsePath);
  if (findHyperlinks && documents[0]) hyperlinks.scan(*documents[0], relationships);
  if (findMergedRanges && documents[1]) mergeCells.scan(*documents[1]);
}

}  // namespace gridwain
