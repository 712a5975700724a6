#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ByteSource.h"
#include "package/Relationships.h"
#include "sheet/Hyperlinks.h"
#include "sheet/MergedCells.h"
#include "sheet/RowCells.h"
#include "sheet/render/CellRenderer.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

class CsvWriter;
class SharedStrings;
class Styles;
class StreamParser;
class Workbook;

// Streams one worksheet part and writes one CSV record per row as the row ends, holding
// only the current row. Merged ranges and hyperlinks, whose blocks follow the rows, are
// collected by a first pass over the part; the rows stream in a second one.
class Sheet {
 public:
  // `opener` opens the part (the conversion may read it up to three times);
  // `sheetRelationships` are the sheet's own.
  Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
        ByteSourceOpener opener, Relationships sheetRelationships = {});
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  void close();
  void set_dateformat(std::optional<std::string> dateformat);
  void set_timeformat(const std::optional<std::string>& timeformat);
  void set_floatformat(std::optional<std::string> floatformat);
  void set_skip_empty_lines(bool skip);
  void set_skip_trailing_columns(bool skip);
  void set_ignore_formats(std::vector<std::string> ignore_formats);
  void set_merge_cells(bool mergecells);
  void set_scifloat(bool scifloat);
  void set_include_hyperlinks(bool include);
  // Escapes the line-break references of the sheet's values, when merged ranges or
  // hyperlinks are read too.
  void set_escape_strings(bool escape);
  void to_csv(CsvWriter& out);

  void handleCharData(std::string_view text);
  void handleStartElement(std::string_view name, const XmlAttributes& attrs);
  void handleEndElement(std::string_view name);
  // The fast scanner's content reader: takes plain cells ("<c r=.. s=.. t=..><v>..</v></c>")
  // whole, with the effect their events would have.
  ContentReader::Taken readContent(std::string_view bytes);

 private:
  // Reads the merged-range and hyperlink blocks the options ask for; true when it did.
  bool readBlocks();
  std::size_t plainCellLength(std::string_view bytes, std::size_t& events);
  void cellStart(const XmlAttributes& attrs);
  void rowStart(const XmlAttributes& attrs);
  void dimensionCount(const XmlAttributes& attrs);
  void cellEnd();
  void rowEnd();
  void writeGapRecords();
  void writeRecord();
  std::string currentCellReference() const;

  ByteSourceOpener filehandle;
  Relationships relationships;
  CellRenderer renderer;
  std::unique_ptr<StreamParser> parser;
  CsvWriter* writer = nullptr;

  bool skip_empty_lines = false;
  bool skip_trailing_columns = false;
  bool find_hyperlinks = false;
  bool find_merged_ranges = false;
  bool escape_values = false;

  Hyperlinks hyperlinks;
  MergedCells mergeCells;

  bool in_sheet = false;
  bool in_row = false;
  bool in_cell = false;
  bool in_cell_value = false;
  std::string rowNum;  // the row's "r" as written
  std::int64_t lastRowNum = 0;
  std::optional<long> spans;  // the second number of the "spans" attribute's last piece
  RowCells columns;           // column key to text, reused row to row
  std::string colNum;
  long colIndex = 0;
  std::string cellId;
  bool has_cellId = false;
  std::string colType;
  bool has_colType = false;
  std::string s_attr;
  bool has_s_attr = false;
  std::string data;
  std::string collected_string;
  long columns_count = -1;
  long max_columns = -1;
  std::vector<std::string_view> record;  // reused for every row
};

}  // namespace gridwain
