#include "sheet/Sheet.h"

#include <algorithm>

#include "base/Text.h"
#include "base/Utf8.h"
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

// The second number of the last space-separated piece of a row's "spans" ("1:3 5:8"
// gives 8); absent unless every ":"-separated part of that piece is an integer.
std::optional<long> lastSpan(std::optional<std::string_view> spans) {
  if (!spans) return std::nullopt;
  std::size_t space = spans->rfind(' ');
  std::string_view last = spans->substr(space == std::string_view::npos ? 0 : space + 1);
  std::size_t count = 0;
  std::optional<long> second;
  for (std::size_t start = 0;;) {
    std::size_t colon = last.find(':', start);
    auto number =
        parseInteger(last.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (!number) return std::nullopt;
    if (++count == 2) second = *number;
    if (colon == std::string_view::npos) return second;
    start = colon + 1;
  }
}

}  // namespace

Sheet::Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
             ByteSourceOpener opener, Relationships sheetRelationships,
             const SheetOptions& sheetOptions)
    : filehandle(std::move(opener)),
      relationships(std::move(sheetRelationships)),
      options(sheetOptions),
      renderer(sharedStrings, styles, workbook.date1904),
      fill(options.hyperlinks, options.mergeCells, this->relationships, options.path) {
  renderer.dateformat = options.dateformat;
  if (!options.timeformat.empty()) renderer.timeformat = options.timeformat;
  renderer.floatformat = options.floatformat;
  renderer.scifloat = options.scifloat;
  renderer.ignore_formats = options.ignoreFormats;
}

Sheet::~Sheet() = default;

void Sheet::close() {
  parser.reset();
}

void Sheet::toCsv(RecordSink& records) {
  rows.emplace(records, options.skipEmptyLines, options.skipTrailingColumns);
  bool escape = false;
  if (fill.readsBlocks()) {
    fill.readBlocks(filehandle(), relationships);
    escape = options.escapeStrings;
  }
  parser = std::make_unique<StreamParser>(XmlEventSink::of(*this));
  ByteSource source = escape ? escapedSource(filehandle(), options.path) : filehandle();
  parser->parse(source, options.path, ContentReader::of(*this));
}

void Sheet::handleCharData(std::string_view text) {
  if (!inCellValue) return;
  collectedString += text;
  try {
    renderer.render(collectedString,
                    hasColType ? std::optional<std::string_view>(colType) : std::nullopt,
                    hasSAttr ? std::optional<std::string_view>(sAttr) : std::nullopt, data);
  } catch (Error& failure) {
    failure.addContext({.cell = currentCellReference()});
    throw;
  }
}

std::string Sheet::currentCellReference() const {
  if (hasCellId && !cellId.empty()) return cellId;
  return columnLetters(columnNumber(colNum) + colIndex) + rows->rowNumber();
}

// The plain cell at the start of `bytes`: attributes of ASCII letters with double-quoted
// printable ASCII values, one space before each, and either no content or one "v" element
// of printable ASCII text. Only between the cells of a row.
std::size_t Sheet::measureElement(std::string_view bytes) {
  if (!inRow || inCell) return 0;  // elsewhere a "c" element means something else
  std::size_t i = plainCellTagEnd(bytes);
  if (i == 0) return 0;
  if (hasLiteralAt(bytes, i, "/>")) {
    plainCell.hasValue = false;
    return i + 2;
  }
  if (!hasLiteralAt(bytes, i, "><v>")) return 0;
  std::size_t text = i + 4;
  i = plainTextRunEnd(bytes, text);
  if (!hasLiteralAt(bytes, i, "</v></c>")) return 0;
  plainCell.hasValue = true;
  plainCell.value = bytes.substr(text, i - text);
  return i + 8;
}

// Reads "<c" and the attributes into plainCell; the position after them, or 0.
std::size_t Sheet::plainCellTagEnd(std::string_view bytes) {
  if (!hasLiteralAt(bytes, 0, "<c")) return 0;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isValueByte = [](char c) {
    return c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != '"';
  };
  std::size_t& count = plainCell.count;
  count = 0;
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] == ' ') {
    std::size_t name = ++i;
    while (i < bytes.size() && isLetter(bytes[i]))
      ++i;
    std::size_t name_end = i;
    if (name_end == name || !hasLiteralAt(bytes, i, "=\"") || count == PlainCell::kMaxAttributes)
      return 0;
    std::size_t value = i += 2;
    while (i < bytes.size() && isValueByte(bytes[i]))
      ++i;
    if (i == bytes.size() || bytes[i] != '"') return 0;
    std::string_view attribute = bytes.substr(name, name_end - name);
    for (std::size_t k = 0; k < count; ++k)
      if (plainCell.attributes[k].first == attribute) return 0;  // a duplicate is an error
    plainCell.attributes[count++] = {attribute, bytes.substr(value, i - value)};
    ++i;
  }
  return i;
}

// The cell's events, in order: its start, its value element with its text, its end.
void Sheet::takeElement() {
  cellStart(XmlAttributes(plainCell.attributes.data(), plainCell.count));
  if (plainCell.hasValue) {
    valueStart();
    if (!plainCell.value.empty()) handleCharData(plainCell.value);
    inCellValue = false;
  }
  cellEnd();
}

void Sheet::handleStartElement(std::string_view name, const XmlAttributes& attrs) {
  std::string_view local = elementLocal(name);
  if (inRow && equalsLiteral(local, "c")) {
    cellStart(attrs);
  } else if (inCell && (equalsLiteral(local, "v") || equalsLiteral(local, "is"))) {
    valueStart();
  } else if (inSheet && equalsLiteral(local, "row") && attrs.get("r") &&
             attrs.get("hidden") != "1") {
    rowStart(attrs);
  } else if (equalsLiteral(name, "t")) {
    collectedString.clear();
  } else if (equalsLiteral(local, "sheetData")) {
    inSheet = true;
  } else if (equalsLiteral(name, "dimension")) {
    dimensionCount(attrs);
  }
}

void Sheet::handleEndElement(std::string_view name) {
  std::string_view local = elementLocal(name);
  if (inCell &&
      (equalsLiteral(local, "v") || equalsLiteral(local, "is") || equalsLiteral(name, "t"))) {
    inCellValue = false;
  } else if (inCell && equalsLiteral(local, "c")) {
    cellEnd();
  }
  if (inRow && equalsLiteral(local, "row")) {
    rowEnd();
  } else if (inSheet && equalsLiteral(local, "sheetData")) {
    inSheet = false;
  }
}

void Sheet::cellStart(const XmlAttributes& attrs) {
  hasColType = hasSAttr = hasCellId = false;
  attrs.forEach([&](std::string_view attribute, std::string_view value) {
    if (attribute.size() != 1) return;
    switch (attribute[0]) {
      case 't':
        colType.assign(value), hasColType = true;
        break;
      case 's':
        sAttr.assign(value), hasSAttr = true;
        break;
      case 'r':
        cellId.assign(value), hasCellId = true;
        break;
    }
  });
  if (hasCellId && !cellId.empty()) {
    colNum.assign(columnPart(cellId, rows->rowNumber()));
    colIndex = 0;
  } else {
    ++colIndex;
  }
  data.clear();
  inCell = true;
}

void Sheet::valueStart() {
  inCellValue = true;
  collectedString.clear();
}

void Sheet::rowStart(const XmlAttributes& attrs) {
  inRow = true;
  colIndex = 0;
  colNum.clear();
  rows->startRow(*attrs.get("r"), lastSpan(attrs.get("spans")));
  fill.startRow(rows->rowNumber());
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
  rows->padToColumns(last->first - first->first + 1, *ref);
}

void Sheet::cellEnd() {
  const std::string& rowNum = rows->rowNumber();
  fill.apply(hasCellId ? &cellId : nullptr, colNum, rowNum, data);
  std::int64_t key = columnNumber(colNum) - 1 + colIndex;
  rows->cell(key, [this] { return currentCellReference(); }).swap(data);
  inCell = false;
}

void Sheet::rowEnd() {
  inRow = false;
  rows->endRow();
}

}  // namespace gridwain
