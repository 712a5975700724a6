/*
 * Collects one row's cells in columns and has endRow turn them into a record for the writer.
 * startRow must come first, as it drops the cells and byte count of the row before. The fields of
 * record are views that can point into columns, so they are written before the next row starts.
 * lastRowNum, columnsCount and maxColumns carry over from row to row.
 */
#include "sheet/RowAssembler.h"

#include <algorithm>

#include "base/Text.h"
#include "base/Utf8.h"
#include "csv/OutputEncoding.h"
#include "csv/RecordSink.h"
#include "gridwain/errors.h"
#include "sheet/CellRange.h"

namespace gridwain {

void RowAssembler::padToColumns(std::int64_t count, std::string_view dimension) {
  // A dimension such as C1:A1 gives 1 - 3 + 1 = -1, which pads nothing, because endRow only widens
  // records.
  if (count > kMaxColumns)
    throw DataError("the sheet dimension " + shownInMessage(dimension) + " is too wide");
  columnsCount = static_cast<long>(count);
}

void RowAssembler::startRow(std::string_view number, std::optional<long> rowSpans) {
  rowNum.assign(number);
  spans = rowSpans;
  columns.clear();
  heldText = 0;
}

void RowAssembler::holdText(std::size_t released, std::size_t held) {
  // The cap on released keeps the unsigned subtraction from wrapping below zero.
  heldText = heldText - std::min(released, heldText) + held;
  if (heldText > kMaxRowTextBytes)
    throw DataError("row " + shownInMessage(rowNum) + " holds more than " +
                    std::to_string(kMaxRowTextBytes >> 20) + " MiB of text of its own");
}

void RowAssembler::refuseColumn(const std::string& reference) const {
  throw DataError("cell " + shownInMessage(reference) + " lies beyond column XFD");
}

CellText& RowAssembler::cellAt(std::int64_t key) {
  CellText& text = columns.at(key);
  // Negative keys pass the check in cell, so the number of distinct keys is bounded here.
  if (columns.size() > static_cast<std::size_t>(kMaxColumns))
    throw DataError("row " + shownInMessage(rowNum) + " has more than " +
                    std::to_string(kMaxColumns) + " cells");
  return text;
}

void RowAssembler::endRow() {
  // lastRowNum stays unchanged, so when gaps are written, a later row with a higher number counts
  // this one into its gap.
  if (columns.empty()) return;
  columns.buildRecord(record);
  if (spans && static_cast<long>(record.size()) < *spans) {
    if (*spans > kMaxColumns)
      throw DataError("row " + shownInMessage(rowNum) + " spans too many columns");
    record.resize(static_cast<std::size_t>(*spans));
  }
  if (!skipEmptyLines) writeGapRecords();
  if (skipEmptyLines &&
      std::all_of(record.begin(), record.end(), [](std::string_view f) { return f.empty(); }))
    return;
  if (static_cast<long>(record.size()) < columnsCount)
    record.resize(static_cast<std::size_t>(columnsCount));
  if (skipTrailingColumns) dropTrailingColumns();
  writeRecord();
}

void RowAssembler::writeGapRecords() {
  auto number = parseSaturatedInteger(rowNum);
  if (!number) return;  // a row number that is not a number opens no gap
  std::int64_t n = *number;
  if (n > kMaxRow) throw DataError("row number " + shownInMessage(rowNum) + " is out of range");
  // After row 3, n = 6 writes empty records for 4 and 5. A repeated or lower number writes none
  // but still becomes lastRowNum.
  if (lastRowNum) {
    static const std::vector<std::string_view> kEmptyRecord;
    for (std::int64_t row = std::max<std::int64_t>(*lastRowNum, 0) + 1; row < n; ++row)
      writer.writeRecord(kEmptyRecord);
  } else {
    joinGap(n);
  }
  lastRowNum = n;
}

// The first record written fixes the width: its trailing empty fields go, and later
// records are cut to what remains (unless nothing does).
void RowAssembler::dropTrailingColumns() {
  // A first record of "a", "", "b", "" sets 4, then 3. An all-empty one ends at 0, which is no
  // longer negative, so no later record sets the width.
  if (maxColumns < 0) {
    maxColumns = static_cast<long>(record.size());
    while (!record.empty() && record.back().empty()) {
      record.pop_back();
      --maxColumns;
    }
  }
  if (maxColumns > 0 && static_cast<long>(record.size()) > maxColumns)
    record.resize(static_cast<std::size_t>(maxColumns));
}

void RowAssembler::writeRecord() {
  try {
    writer.writeRecord(record);
  } catch (UnencodableCharacter& failure) {
    std::string character;
    appendUtf8(character, failure.character());
    // The first field containing the character's UTF-8 bytes gives the cell: index 2 in row 7
    // becomes C7.
    auto holder = std::find_if(record.begin(), record.end(), [&](std::string_view field) {
      return field.find(character) != std::string_view::npos;
    });
    if (holder != record.end())
      failure.addContext({.cell = columnLetters(holder - record.begin() + 1) + rowNum});
    throw;
  }
}

}  // namespace gridwain
