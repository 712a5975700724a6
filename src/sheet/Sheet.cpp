#include "sheet/Sheet.h"

#include <algorithm>

#include "base/Text.h"
#include "gridwain/gridwain.h"
#include "csv/CsvWriter.h"
#include "csv/OutputEncoding.h"
#include "package/Workbook.h"
#include "sheet/CellRange.h"
#include "sheet/EscapePrepass.h"
#include "tables/SharedStrings.h"
#include "xml/StreamParser.h"
#include "base/Utf8.h"

namespace gridwain {

namespace {

// Records wider than this, and runs of more empty rows than this, come only from
// hostile or broken parts; refusing them keeps memory and output bounded.
constexpr long kMaxColumns = 1L << 20;
constexpr std::int64_t kMaxGap = 1LL << 24;

// The part of an element name that "element X" tests compare: a name with a namespace
// prefix (a ":" that is not its first character) is "element X" when it ends in ":X",
// so its text after the last ":" counts; any other name counts whole.
std::string_view elementLocal(std::string_view name) {
  std::size_t first = name.find(':');
  if (first == std::string_view::npos || first == 0) return name;
  return name.substr(name.rfind(':') + 1);
}

// Column number of column letters: times 26 plus the code point minus 64, for every
// character whatever it is. Saturates far beyond any real column.
std::int64_t columnNumber(std::string_view letters) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 50;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < letters.size();) {
    LenientCharacter character = leadingCharacter(letters.substr(i));
    i += character.length;
    n = std::clamp<std::int64_t>(n * 26 + static_cast<std::int64_t>(character.code) - 64, -kLimit, kLimit);
  }
  return n;
}

}  // namespace

Sheet::Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
             ByteSourceOpener filehandle, std::size_t filesize, Relationships relationships)
    : filehandle(std::move(filehandle)),
      filesize(filesize),
      relationships(std::move(relationships)),
      renderer(sharedStrings, styles, workbook.date1904) {}

Sheet::~Sheet() = default;

void Sheet::close() { parser.reset(); }

void Sheet::set_dateformat(std::optional<std::string> dateformat) { renderer.dateformat = std::move(dateformat); }

void Sheet::set_timeformat(const std::optional<std::string>& timeformat) {
  if (timeformat && !timeformat->empty()) renderer.timeformat = *timeformat;
}

void Sheet::set_floatformat(std::optional<std::string> floatformat) { renderer.floatformat = std::move(floatformat); }

void Sheet::set_skip_empty_lines(bool skip) { skip_empty_lines = skip; }

void Sheet::set_skip_trailing_columns(bool skip) { skip_trailing_columns = skip; }

void Sheet::set_ignore_formats(std::vector<std::string> ignore_formats) {
  renderer.ignore_formats = std::move(ignore_formats);
}

void Sheet::set_scifloat(bool scifloat) { renderer.scifloat = scifloat; }

void Sheet::set_merge_cells(bool mergecells) {
  if (!mergecells) return;
  loadFiledata();
  mergeCells.scan(*filedata);
}

void Sheet::set_include_hyperlinks(bool include) {
  if (!include || relationships.relationships.empty()) return;
  loadFiledata();
  hyperlinks.scan(*filedata, relationships);
}

void Sheet::set_escape_strings(bool escape) {
  if (escape && filedata && !filedata->empty()) escapeSheetText(*filedata);
}

void Sheet::loadFiledata() {
  if (filedata && !filedata->empty()) return;
  filedata = readAll(filehandle(), filesize);
}

void Sheet::to_csv(CsvWriter& out) {
  writer = &out;
  parser = std::make_unique<StreamParser>(XmlEventSink::of(*this));
  if (filedata && !filedata->empty())
    parser->parseReopenable([this] { return textSource(*filedata); });
  else
    parser->parseReopenable(filehandle);
}

void Sheet::handleCharData(std::string_view text) {
  if (!in_cell_value) return;
  collected_string += text;
  try {
    renderer.render(collected_string, has_colType ? std::optional<std::string_view>(colType) : std::nullopt,
                    has_s_attr ? std::optional<std::string_view>(s_attr) : std::nullopt, data);
  } catch (Failure& failure) {
    failure.addContext({.cell = currentCellReference()});
    throw;
  }
}

std::string Sheet::currentCellReference() const {
  if (has_cellId && !cellId.empty()) return cellId;
  return columnLetters(columnNumber(colNum) + colIndex) + rowNum;
}

void Sheet::writeRecord() {
  try {
    writer->writeRecord(record);
  } catch (UnencodableCharacter& failure) {
    std::string character;
    appendUtf8(character, failure.character());
    auto holder = std::find_if(record.begin(), record.end(),
                               [&](std::string_view field) { return field.find(character) != std::string_view::npos; });
    if (holder != record.end()) failure.addContext({.cell = columnLetters(holder - record.begin() + 1) + rowNum});
    throw;
  }
}

void Sheet::handleStartElement(std::string_view name, const XmlAttributes& attrs) {
  std::string_view local = elementLocal(name);
  if (in_row && local == "c") {
    cellStart(attrs);
  } else if (in_cell && (local == "v" || local == "is")) {
    in_cell_value = true;
    collected_string.clear();
  } else if (in_sheet && local == "row" && attrs.get("r") && attrs.get("hidden") != "1") {
    rowStart(attrs);
  } else if (name == "t") {
    collected_string.clear();
  } else if (local == "sheetData") {
    in_sheet = true;
  } else if (name == "dimension") {
    dimensionCount(attrs);
  }
}

void Sheet::handleEndElement(std::string_view name) {
  std::string_view local = elementLocal(name);
  if (in_cell && (local == "v" || local == "is" || name == "t")) {
    in_cell_value = false;
  } else if (in_cell && local == "c") {
    cellEnd();
  }
  if (in_row && local == "row") {
    rowEnd();
  } else if (in_sheet && local == "sheetData") {
    in_sheet = false;
  }
}

void Sheet::cellStart(const XmlAttributes& attrs) {
  has_colType = has_s_attr = has_cellId = false;
  attrs.forEach([&](std::string_view attribute, std::string_view value) {
    if (attribute.size() != 1) return;
    switch (attribute[0]) {
      case 't': colType.assign(value), has_colType = true; break;
      case 's': s_attr.assign(value), has_s_attr = true; break;
      case 'r': cellId.assign(value), has_cellId = true; break;
    }
  });
  if (has_cellId && !cellId.empty()) {
    colNum.assign(dropLastCharacters(cellId, characterCount(rowNum)));
    colIndex = 0;
  } else {
    ++colIndex;
  }
  data.clear();
  in_cell = true;
}

void Sheet::rowStart(const XmlAttributes& attrs) {
  rowNum.assign(*attrs.get("r"));
  in_row = true;
  colIndex = 0;
  colNum.clear();
  columns_used = 0;
  spans.reset();
  auto spans_text = attrs.get("spans");
  if (!spans_text) return;
  std::string_view last = spans_text->substr(spans_text->rfind(' ') == std::string_view::npos
                                                 ? 0
                                                 : spans_text->rfind(' ') + 1);
  std::size_t count = 0;
  std::optional<long> second;
  for (std::size_t start = 0;;) {
    std::size_t colon = last.find(':', start);
    auto number = parseInteger(last.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (!number) return;
    if (++count == 2) second = *number;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  spans = second;
}

void Sheet::dimensionCount(const XmlAttributes& attrs) {
  auto ref = attrs.get("ref");
  if (!ref) return;
  std::size_t colon = ref->find(':');
  if (colon == std::string_view::npos) return;
  std::string_view second = ref->substr(colon + 1);
  auto first = parseReference(ref->substr(0, colon));
  auto last = parseReference(second.substr(0, second.find(':')));
  if (!first || !last) return;
  std::int64_t count = last->first - first->first + 1;
  if (count > kMaxColumns) throw DataError("the sheet dimension " + std::string(*ref) + " is too wide");
  columns_count = static_cast<long>(count);
}

void Sheet::cellEnd() {
  if (!hyperlinks.empty() && has_cellId) hyperlinks.apply(cellId, data);
  if (!mergeCells.empty()) mergeCells.apply(colNum + rowNum, data);
  std::int64_t key = columnNumber(colNum) - 1 + colIndex;
  if (columns_used == columns.size()) columns.emplace_back();
  columns[columns_used].first = static_cast<long>(key);
  columns[columns_used].second.assign(data);
  ++columns_used;
  in_cell = false;
}

void Sheet::buildRecord() {
  auto begin = columns.begin();
  auto end = begin + static_cast<std::ptrdiff_t>(columns_used);
  auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  bool ascending = std::adjacent_find(begin, end, [](const auto& a, const auto& b) { return a.first >= b.first; }) == end;
  if (!ascending) std::stable_sort(begin, end, byKey);
  // A later cell with the same key replaces the earlier one: keep the last of each run.
  record.clear();
  long smallest = begin->first;
  long largest = (end - 1)->first;
  if (smallest >= 0) {
    if (largest >= kMaxColumns) throw DataError("row " + rowNum + " has a cell beyond the last column");
    record.assign(static_cast<std::size_t>(largest) + 1, std::string_view());
  }
  for (auto it = begin; it != end; ++it) {
    if (it + 1 != end && (it + 1)->first == it->first) continue;
    if (smallest >= 0)
      record[static_cast<std::size_t>(it->first)] = it->second;
    else
      record.push_back(it->second);
  }
}

void Sheet::writeGapRecords() {
  auto number = parseInteger(rowNum);
  if (!number) return;  // a row number that is not a number opens no gap
  std::int64_t n = *number;
  if (n - lastRowNum - 1 > kMaxGap) throw DataError("row number " + rowNum + " is out of range");
  static const std::vector<std::string_view> kEmptyRecord;
  for (std::int64_t row = lastRowNum + 1; row < n; ++row) writer->writeRecord(kEmptyRecord);
  lastRowNum = n;
}

void Sheet::rowEnd() {
  in_row = false;
  if (columns_used == 0) return;
  buildRecord();
  if (spans && static_cast<long>(record.size()) < *spans) {
    if (*spans > kMaxColumns) throw DataError("row " + rowNum + " spans too many columns");
    record.resize(static_cast<std::size_t>(*spans));
  }
  if (!skip_empty_lines) writeGapRecords();
  if (skip_empty_lines && std::all_of(record.begin(), record.end(), [](std::string_view f) { return f.empty(); }))
    return;
  if (static_cast<long>(record.size()) < columns_count) record.resize(static_cast<std::size_t>(columns_count));
  if (skip_trailing_columns) {
    if (max_columns < 0) {
      max_columns = static_cast<long>(record.size());
      while (!record.empty() && record.back().empty()) {
        record.pop_back();
        --max_columns;
      }
    }
    if (max_columns > 0 && static_cast<long>(record.size()) > max_columns)
      record.resize(static_cast<std::size_t>(max_columns));
  }
  writeRecord();
}

}  // namespace gridwain
