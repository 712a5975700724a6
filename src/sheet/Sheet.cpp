#include "sheet/Sheet.h"

#include <algorithm>
#include <array>

#include "base/Text.h"
#include "base/Utf8.h"
#include "csv/CsvWriter.h"
#include "csv/OutputEncoding.h"
#include "gridwain/errors.h"
#include "package/Workbook.h"
#include "sheet/CellRange.h"
#include "sheet/EscapePrepass.h"
#include "sheet/SheetFragment.h"
#include "tables/SharedStrings.h"
#include "xml/PlainText.h"
#include "xml/StreamParser.h"

namespace gridwain {

namespace {

// Spreadsheet programs stop at row 1,048,576 and column XFD. Padding never goes beyond
// XFD and empty records never stand for rows beyond the last, so no sheet writes more than
// a sheet within those limits could; a record wider than kMaxFields comes only from hostile
// or broken parts and is refused as its cells arrive.
constexpr std::int64_t kMaxRow = 1 << 20;
constexpr long kMaxPaddedColumns = 16384;
constexpr std::int64_t kMaxFields = 1 << 20;

// The part of an element name that "element X" tests compare: a name with a namespace
// prefix (a ":" that is not its first character) is "element X" when it ends in ":X",
// so its text after the last ":" counts; any other name counts whole. Names are short
// and this runs for every element: a plain loop beats a library search.
std::string_view elementLocal(std::string_view name) {
  std::size_t first = std::string_view::npos, last = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != ':') continue;
    if (first == std::string_view::npos) first = i;
    last = i;
  }
  if (first == std::string_view::npos || first == 0) return name;
  return name.substr(last + 1);
}

// Column number of column letters: times 26 plus the code point minus 64, for every
// character whatever it is. Saturates far beyond any real column.
std::int64_t columnNumber(std::string_view letters) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 50;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < letters.size();) {
    LenientCharacter character = leadingCharacter(letters.substr(i));
    i += character.length;
    n = std::clamp<std::int64_t>(n * 26 + static_cast<std::int64_t>(character.code) - 64, -kLimit,
                                 kLimit);
  }
  return n;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The column letters of a cell reference: the reference less as many characters as the
// row's "r" has. Both are nearly always ASCII, where a character is a byte.
std::string_view columnPart(std::string_view reference, std::string_view row) {
  if (isAscii(reference) && isAscii(row))
    return reference.substr(0, reference.size() - std::min(reference.size(), row.size()));
  return dropLastCharacters(reference, characterCount(row));
}

}  // namespace

Sheet::Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
             ByteSourceOpener opener, Relationships sheetRelationships)
    : filehandle(std::move(opener)),
      relationships(std::move(sheetRelationships)),
      renderer(sharedStrings, styles, workbook.date1904) {}

Sheet::~Sheet() = default;

void Sheet::close() {
  parser.reset();
}

void Sheet::set_dateformat(std::optional<std::string> dateformat) {
  renderer.dateformat = std::move(dateformat);
}

void Sheet::set_timeformat(const std::optional<std::string>& timeformat) {
  if (timeformat && !timeformat->empty()) renderer.timeformat = *timeformat;
}

void Sheet::set_floatformat(std::optional<std::string> floatformat) {
  renderer.floatformat = std::move(floatformat);
}

void Sheet::set_skip_empty_lines(bool skip) {
  skip_empty_lines = skip;
}

void Sheet::set_skip_trailing_columns(bool skip) {
  skip_trailing_columns = skip;
}

void Sheet::set_ignore_formats(std::vector<std::string> ignore_formats) {
  renderer.ignore_formats = std::move(ignore_formats);
}

void Sheet::set_scifloat(bool scifloat) {
  renderer.scifloat = scifloat;
}

void Sheet::set_merge_cells(bool mergecells) {
  find_merged_ranges = mergecells;
}

void Sheet::set_include_hyperlinks(bool include) {
  find_hyperlinks = include && !relationships.empty();
}

void Sheet::set_escape_strings(bool escape) {
  escape_values = escape;
}

bool Sheet::readBlocks() {
  if (!find_hyperlinks && !find_merged_ranges) return false;
  auto documents = cutBlocks(filehandle(),
                             {{"<hyperlinks>", "</hyperlinks>"}, {"<mergeCells", "</mergeCells>"}});
  if (find_hyperlinks && documents[0]) hyperlinks.scan(*documents[0], relationships);
  if (find_merged_ranges && documents[1]) mergeCells.scan(*documents[1]);
  return true;
}

void Sheet::to_csv(CsvWriter& out) {
  writer = &out;
  bool escape = readBlocks() && escape_values;
  parser = std::make_unique<StreamParser>(XmlEventSink::of(*this));
  if (escape)
    parser->parseReopenable([this] { return escapedSource(filehandle()); },
                            ContentReader::of(*this));
  else
    parser->parseReopenable(filehandle, ContentReader::of(*this));
}

void Sheet::handleCharData(std::string_view text) {
  if (!in_cell_value) return;
  collected_string += text;
  try {
    renderer.render(collected_string,
                    has_colType ? std::optional<std::string_view>(colType) : std::nullopt,
                    has_s_attr ? std::optional<std::string_view>(s_attr) : std::nullopt, data);
  } catch (Error& failure) {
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
    auto holder = std::find_if(record.begin(), record.end(), [&](std::string_view field) {
      return field.find(character) != std::string_view::npos;
    });
    if (holder != record.end())
      failure.addContext({.cell = columnLetters(holder - record.begin() + 1) + rowNum});
    throw;
  }
}

ContentReader::Taken Sheet::readContent(std::string_view bytes) {
  ContentReader::Taken taken;
  if (!in_row || in_cell) return taken;  // elsewhere a "c" element means something else
  while (std::size_t length = plainCellLength(bytes.substr(taken.bytes), taken.events))
    taken.bytes += length;
  return taken;
}

// Handles the plain cell at the start of `bytes` as its events would and returns its
// length, adding its events to `events`; 0 for anything else, with nothing done. Plain:
// attributes of ASCII letters with double-quoted printable ASCII values, one space before
// each, and either no content or one "v" element of printable ASCII text.
std::size_t Sheet::plainCellLength(std::string_view bytes, std::size_t& events) {
  constexpr std::size_t kMaxPlainAttributes = 8;
  std::array<XmlAttribute, kMaxPlainAttributes> attributes;
  std::size_t count = 0;
  if (!hasLiteralAt(bytes, 0, "<c")) return 0;
  std::size_t i = 2;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isValueByte = [](char c) {
    return c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != '"';
  };
  while (i < bytes.size() && bytes[i] == ' ') {
    std::size_t name = ++i;
    while (i < bytes.size() && isLetter(bytes[i]))
      ++i;
    std::size_t name_end = i;
    if (name_end == name || !hasLiteralAt(bytes, i, "=\"") || count == kMaxPlainAttributes)
      return 0;
    std::size_t value = i += 2;
    while (i < bytes.size() && isValueByte(bytes[i]))
      ++i;
    if (i == bytes.size() || bytes[i] != '"') return 0;
    std::string_view attribute = bytes.substr(name, name_end - name);
    for (std::size_t k = 0; k < count; ++k)
      if (attributes[k].first.size() == attribute.size() &&
          std::equal(attribute.begin(), attribute.end(), attributes[k].first.begin()))
        return 0;  // a duplicate is an error the parser reports
    attributes[count++] = {attribute, bytes.substr(value, i - value)};
    ++i;
  }
  if (hasLiteralAt(bytes, i, "/>")) {
    cellStart(XmlAttributes(attributes.data(), count));
    cellEnd();
    events += 2;
    return i + 2;
  }
  if (!hasLiteralAt(bytes, i, "><v>")) return 0;
  std::size_t text = i += 4;
  i = plainTextRunEnd(bytes, i);
  if (!hasLiteralAt(bytes, i, "</v></c>")) return 0;
  std::string_view value = bytes.substr(text, i - text);
  cellStart(XmlAttributes(attributes.data(), count));
  in_cell_value = true;
  collected_string.clear();
  if (!value.empty()) handleCharData(value);
  in_cell_value = false;
  cellEnd();
  events += value.empty() ? 4U : 5U;
  return i + 8;
}

void Sheet::handleStartElement(std::string_view name, const XmlAttributes& attrs) {
  std::string_view local = elementLocal(name);
  if (in_row && equalsLiteral(local, "c")) {
    cellStart(attrs);
  } else if (in_cell && (equalsLiteral(local, "v") || equalsLiteral(local, "is"))) {
    in_cell_value = true;
    collected_string.clear();
  } else if (in_sheet && equalsLiteral(local, "row") && attrs.get("r") &&
             attrs.get("hidden") != "1") {
    rowStart(attrs);
  } else if (equalsLiteral(name, "t")) {
    collected_string.clear();
  } else if (equalsLiteral(local, "sheetData")) {
    in_sheet = true;
  } else if (equalsLiteral(name, "dimension")) {
    dimensionCount(attrs);
  }
}

void Sheet::handleEndElement(std::string_view name) {
  std::string_view local = elementLocal(name);
  if (in_cell &&
      (equalsLiteral(local, "v") || equalsLiteral(local, "is") || equalsLiteral(name, "t"))) {
    in_cell_value = false;
  } else if (in_cell && equalsLiteral(local, "c")) {
    cellEnd();
  }
  if (in_row && equalsLiteral(local, "row")) {
    rowEnd();
  } else if (in_sheet && equalsLiteral(local, "sheetData")) {
    in_sheet = false;
  }
}

void Sheet::cellStart(const XmlAttributes& attrs) {
  has_colType = has_s_attr = has_cellId = false;
  attrs.forEach([&](std::string_view attribute, std::string_view value) {
    if (attribute.size() != 1) return;
    switch (attribute[0]) {
      case 't':
        colType.assign(value), has_colType = true;
        break;
      case 's':
        s_attr.assign(value), has_s_attr = true;
        break;
      case 'r':
        cellId.assign(value), has_cellId = true;
        break;
    }
  });
  if (has_cellId && !cellId.empty()) {
    colNum.assign(columnPart(cellId, rowNum));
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
  columns.clear();
  spans.reset();
  auto spans_text = attrs.get("spans");
  if (!spans_text) return;
  std::string_view last = spans_text->substr(
      spans_text->rfind(' ') == std::string_view::npos ? 0 : spans_text->rfind(' ') + 1);
  std::size_t count = 0;
  std::optional<long> second;
  for (std::size_t start = 0;;) {
    std::size_t colon = last.find(':', start);
    auto number =
        parseInteger(last.substr(start, colon == std::string_view::npos ? colon : colon - start));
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
  if (count > kMaxPaddedColumns)
    throw DataError("the sheet dimension " + std::string(*ref) + " is too wide");
  columns_count = static_cast<long>(count);
}

void Sheet::cellEnd() {
  if (!hyperlinks.empty() && has_cellId) hyperlinks.apply(cellId, data);
  if (!mergeCells.empty()) mergeCells.apply(colNum, rowNum, data);
  std::int64_t key = columnNumber(colNum) - 1 + colIndex;
  if (key >= kMaxFields) throw DataError("row " + rowNum + " has a cell beyond the last column");
  columns.at(key).swap(data);
  if (columns.size() > static_cast<std::size_t>(kMaxFields))
    throw DataError("row " + rowNum + " has too many cells");
  in_cell = false;
}

void Sheet::writeGapRecords() {
  auto number = parseInteger(rowNum);
  if (!number) return;  // a row number that is not a number opens no gap
  std::int64_t n = *number;
  if (n > kMaxRow) throw DataError("row number " + rowNum + " is out of range");
  static const std::vector<std::string_view> kEmptyRecord;
  for (std::int64_t row = std::max<std::int64_t>(lastRowNum, 0) + 1; row < n; ++row)
    writer->writeRecord(kEmptyRecord);
  lastRowNum = n;
}

void Sheet::rowEnd() {
  in_row = false;
  if (columns.empty()) return;
  columns.buildRecord(record);
  if (spans && static_cast<long>(record.size()) < *spans) {
    if (*spans > kMaxPaddedColumns) throw DataError("row " + rowNum + " spans too many columns");
    record.resize(static_cast<std::size_t>(*spans));
  }
  if (!skip_empty_lines) writeGapRecords();
  if (skip_empty_lines &&
      std::all_of(record.begin(), record.end(), [](std::string_view f) { return f.empty(); }))
    return;
  if (static_cast<long>(record.size()) < columns_count)
    record.resize(static_cast<std::size_t>(columns_count));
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
