#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheet/RowCells.h"

namespace gridwain {

class RecordSink;

// What the rows before a seam in the sheet left for the rows after it.
struct RowStart {
  long columnsCount = -1;  // the dimension's width, -1 for none
  long maxColumns = -1;    // the width the first record fixed, -1 before any
  // The number of the last row whose gap was written; absent when the rows before are
  // converted elsewhere, and then the first gap is left to whoever joins the two.
  std::optional<std::int64_t> lastRowNum = 0;
};

// Told the number of the first row that opens a gap when the last row before is unknown.
using GapJoin = std::function<void(std::int64_t row)>;

// Spreadsheet programs stop at row 1,048,576 and column XFD. No record is wider and no
// empty record stands for a row beyond the last, so no sheet writes more than a sheet
// within those limits could.
inline constexpr std::int64_t kMaxRow = 1 << 20;
inline constexpr std::int64_t kMaxColumns = 16384;

// Turns the cell texts of each row into one CSV record as the row ends: empty records for
// the row numbers skipped, padding to the row's spans and the sheet's dimension, empty
// rows and trailing empty columns dropped when asked.
class RowAssembler {
 public:
  RowAssembler(RecordSink& out, bool skipEmpty, bool skipTrailing, const RowStart& start = {},
               GapJoin gapJoin = {})
      : writer(out),
        skipEmptyLines(skipEmpty),
        skipTrailingColumns(skipTrailing),
        lastRowNum(start.lastRowNum),
        columnsCount(start.columnsCount),
        maxColumns(start.maxColumns),
        joinGap(std::move(gapJoin)) {}

  // Pads every later record to `count` columns; throws DataError beyond column XFD.
  void padToColumns(std::int64_t count, std::string_view dimension);
  // `number` is the row's "r" as written; `spans` the second number of its "spans".
  void startRow(std::string_view number, std::optional<long> spans);
  // The text of the cell with column key `key` (0 is column A), empty for a new key.
  // `reference()` names the cell when it lies beyond column XFD, which is refused.
  template <class Reference>
  CellText& cell(std::int64_t key, Reference&& reference) {
    if (key >= kMaxColumns) refuseColumn(reference());
    return cellAt(key);
  }
  // Counts `held` bytes of a cell's own text (rendered, filled or linked; shared strings
  // are views) against the row's bound, in place of the `released` of the cell it
  // replaces: a few bytes of XML can render or link into megabytes, and a row holds all
  // its cells until it ends. DataError beyond.
  static constexpr std::size_t kMaxRowTextBytes = std::size_t{256} << 20;
  void holdText(std::size_t released, std::size_t held);
  void endRow();
  const std::string& rowNumber() const { return rowNum; }
  // What the rows so far leave for the rows after them.
  RowStart seam() const { return {columnsCount, maxColumns, lastRowNum}; }

 private:
  [[noreturn]] void refuseColumn(const std::string& reference) const;
  CellText& cellAt(std::int64_t key);
  void writeGapRecords();
  void dropTrailingColumns();
  void writeRecord();

  RecordSink& writer;
  bool skipEmptyLines;
  bool skipTrailingColumns;
  std::string rowNum;  // the row's "r" as written
  std::optional<std::int64_t> lastRowNum;
  std::optional<long> spans;
  RowCells columns;          // column key to text, reused row to row
  std::size_t heldText = 0;  // the bytes of their own the row's cells hold
  long columnsCount;
  long maxColumns;
  GapJoin joinGap;
  std::vector<std::string_view> record;  // reused for every row
};

}  // namespace gridwain
