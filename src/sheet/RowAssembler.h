#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/RowCells.h"

namespace gridwain {

class RecordSink;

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
  RowAssembler(RecordSink& out, bool skipEmpty, bool skipTrailing)
      : writer(out), skipEmptyLines(skipEmpty), skipTrailingColumns(skipTrailing) {}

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
  void endRow();
  const std::string& rowNumber() const { return rowNum; }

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
  std::int64_t lastRowNum = 0;
  std::optional<long> spans;
  RowCells columns;  // column key to text, reused row to row
  long columnsCount = -1;
  long maxColumns = -1;
  std::vector<std::string_view> record;  // reused for every row
};

}  // namespace gridwain
