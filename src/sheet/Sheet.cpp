#include "sheet/Sheet.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/Text.h"
#include "base/Utf8.h"
#include "csv/CsvWriter.h"
#include "gridwain/errors.h"
#include "package/Workbook.h"
#include "sheet/CellRange.h"
#include "sheet/ChunkedSheet.h"
#include "sheet/EscapePrepass.h"
#include "sheet/SheetFragment.h"
#include "tables/SharedStrings.h"
#include "xml/PlainText.h"
#include "xml/StreamParser.h"
#include "xml/Utf16Source.h"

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

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes of a plain cell's attribute value: printable ASCII but "<", "&" and the quote.
constexpr std::array<bool, 256> kPlainValueByte = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x7F; ++c)
    table[static_cast<std::size_t>(c)] = c != '<' && c != '&' && c != '"';
  return table;
}();

// The column letters of a cell reference: the reference less as many characters as the
// row's "r" has. Both are nearly always ASCII, where a character is a byte; `rowAscii`
// tells it of the row, whose "r" may be long, once for all its cells.
std::string_view columnPart(std::string_view reference, std::string_view row, bool rowAscii) {
  if (rowAscii && isAscii(reference))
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
    auto number = parseSaturatedInteger(
        last.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (!number) return std::nullopt;
    if (++count == 2) second = *number;
    if (colon == std::string_view::npos) return second;
    start = colon + 1;
  }
}

}  // namespace

Sheet::Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
             ByteSourceOpener opener, Relationships sheetRelationships,
             const SheetOptions& sheetOptions, std::shared_ptr<NumberFormatCache> formats)
    : book(workbook),
      strings(sharedStrings),
      styleTable(styles),
      filehandle(std::move(opener)),
      relationships(std::move(sheetRelationships)),
      options(sheetOptions),
      renderer(sharedStrings, styles, workbook.date1904, options.path, std::move(formats)),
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
  // The searches for blocks and escapes are byte searches in UTF-8.
  auto open = [this] { return utf8Source(filehandle()); };
  bool escape = false;
  if (fill.readsBlocks()) {
    fill.readBlocks(open(), relationships);
    escape = options.escapeStrings;
  }
  ByteSource source = escape ? escapedSource(open(), options.path) : open();
  // Only CSV text can be converted in chunks and joined as bytes.
  auto* writer = dynamic_cast<CsvWriter*>(&records);
  if (splits(writer))
    convertInChunks(*this, *writer, source, options.chunkBytes, joinedChunks);
  else
    streamRows(records, source, nullptr);
}

// The general path is the reference the chunks are proven against, and merged cells and
// hyperlinks need their blocks read again by each chunk's fill: large blocks keep the sheet
// on one worker.
bool Sheet::splits(const CsvWriter* writer) const {
  return writer && writer->splits() && options.chunkBytes > 0 && options.path == ParsePath::plain &&
         fill.chunkable();
}

std::unique_ptr<Sheet> Sheet::twin() const {
  auto sheet = std::make_unique<Sheet>(book, strings, styleTable, ByteSourceOpener{},
                                       Relationships{}, options);
  sheet->fill.readBlocksOf(fill, relationships);
  return sheet;
}

void Sheet::startRows(RecordSink& records, const SheetSeam* seam, GapJoin gapJoin) {
  rows.emplace(records, options.skipEmptyLines, options.skipTrailingColumns,
               seam ? seam->rows : RowStart{}, std::move(gapJoin));
  inSheet = seam != nullptr;
  inRow = inCell = inCellValue = valuePending = false;
}

void Sheet::streamRows(RecordSink& records, const ByteSource& source, const SheetSeam* seam) {
  startRows(records, seam, {});
  parser = std::make_unique<StreamParser>(XmlEventSink::of(*this));
  if (seam)
    parser->parseFrom(seam->scan, source, ContentReader::of(*this));
  else
    parser->parse(source, options.path, ContentReader::of(*this));
  settleValue();
}

ChunkEnd Sheet::convertChunk(RecordSink& records, std::string_view xml, const SheetSeam* seam,
                             GapJoin gapJoin) {
  // The width of skipped trailing columns is fixed by the first record of the sheet: a
  // chunk cannot know it unless the rows before the seam wrote one.
  fill.startChunk();
  if (seam && options.skipTrailingColumns && seam->rows.maxColumns < 0) return {};
  startRows(records, seam, std::move(gapJoin));
  XmlEventSink sink = XmlEventSink::of(*this);
  ContentReader reader = ContentReader::of(*this);
  FastScanner scanner = seam ? FastScanner(sink, reader, seam->scan) : FastScanner(sink, reader);
  if (scanner.scan(textSource(xml))) {
    settleValue();
    return {true, std::nullopt};
  }
  std::optional<ScanSeam> scanSeam = scanner.seam();
  if (!scanSeam || !atRowSeam()) return {};
  return {false, SheetSeam{std::move(*scanSeam), rows->seam()}};
}

// The value is the rendering of the whole text collected so far. Rendering it after every
// piece would cost the square of its length when child elements cut it into many pieces,
// so it is rendered once, before the next event that reads it, clears it or changes how it
// renders; elements no rule names pass in between.
void Sheet::handleCharData(std::string_view text) {
  if (!inCellValue) return;
  // Each piece keeps within the parser's bound on a text; elements between the pieces
  // must not make the value longer than one such text.
  if (collectedString.size() + text.size() > kMaxTextBytes)
    forCurrentCell([] {
      throw DataError("a value of more than " + std::to_string(kMaxTextBytes >> 20) +
                      " MiB of text");
    });
  collectedString += text;
  valuePending = true;
}

void Sheet::settleValue() {
  if (!valuePending) return;
  valuePending = false;
  // Cells inside a value settle it at each start, each time whole as the text grows: a few
  // KB of them took a minute. A value renders once, or a few times; not this much.
  renderedOfValue += collectedString.size();
  if (renderedOfValue > kMaxValueRenderBytes)
    forCurrentCell([] {
      throw DataError("a value rendered again and again, for more than " +
                      std::to_string(kMaxValueRenderBytes >> 20) +
                      " MiB of text, by the cells inside it");
    });
  renderValue(collectedString);
}

void Sheet::clearValue() {
  collectedString.clear();
  renderedOfValue = 0;
}

template <class Step>
void Sheet::forCurrentCell(Step&& step) {
  try {
    step();
  } catch (Error& failure) {
    failure.addContext({.cell = currentCellReference()});
    throw;
  }
}

// `text` is the whole value so far: the general parser may deliver it in pieces.
void Sheet::renderValue(std::string_view text) {
  forCurrentCell([&] { renderer.render(text, cellType, cellStyle, data); });
}

std::string Sheet::currentCellReference() const {
  if (cellReference && !cellReference->empty()) return shownInMessage(*cellReference);
  return shownInMessage(columnLetters(colNumber + colIndex) + rows->rowNumber());
}

// The plain cell at the start of `bytes`: attributes of ASCII letters with double-quoted
// printable ASCII values, one space before each, and either no content or one "v" element
// of printable ASCII text. Only between the cells of a row, and not inside a value left
// open around them, whose text would render later with this cell's type and style: their
// views into the lexer's buffer end with the cell.
std::size_t Sheet::measureElement(std::string_view bytes) {
  if (!inRow || inCell || inCellValue) return 0;  // elsewhere a "c" element means something else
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

// Reads "<c" and the attributes into plainCell; the position after them, or 0. Runs for
// every cell: pointers and a byte table rather than bounds-checked indexes.
std::size_t Sheet::plainCellTagEnd(std::string_view bytes) {
  if (!hasLiteralAt(bytes, 0, "<c")) return 0;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  std::size_t& count = plainCell.count;
  count = 0;
  const char* p = begin + 2;
  while (p != end && *p == ' ') {
    const char* name = ++p;
    while (p != end && isAsciiLetter(*p))
      ++p;
    std::string_view attribute(name, static_cast<std::size_t>(p - name));
    if (attribute.empty() || end - p < 2 || p[0] != '=' || p[1] != '"' ||
        count == PlainCell::kMaxAttributes)
      return 0;
    const char* value = p += 2;
    while (p != end && kPlainValueByte[static_cast<unsigned char>(*p)])
      ++p;
    if (p == end || *p != '"') return 0;
    for (std::size_t k = 0; k < count; ++k)
      if (plainCell.attributes[k].first == attribute) return 0;  // a duplicate is an error
    plainCell.attributes[count++] = {attribute,
                                     std::string_view(value, static_cast<std::size_t>(p - value))};
    ++p;
  }
  return static_cast<std::size_t>(p - begin);
}

// The cell's events, in order: its start, its value element with its text, its end.
void Sheet::takeElement() {
  cellStart(XmlAttributes(plainCell.attributes.data(), plainCell.count), false);
  if (plainCell.hasValue) {
    valueStart();
    if (!plainCell.value.empty()) renderValue(plainCell.value);  // whole: nothing to collect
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
    settleValue();
    clearValue();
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
    settleValue();
    inCellValue = false;
  } else if (inCell && equalsLiteral(local, "c")) {
    cellEnd();
  }
  if (inRow && equalsLiteral(local, "row")) {
    settleValue();
    rowEnd();
  } else if (inSheet && equalsLiteral(local, "sheetData")) {
    settleValue();
    inSheet = false;
  }
}

void Sheet::cellStart(const XmlAttributes& attrs, bool copyAttributes) {
  settleValue();
  cellReference = cellType = cellStyle = std::nullopt;
  auto kept = [copyAttributes](std::string_view value, std::string& copy) {
    if (!copyAttributes) return value;
    copy.assign(value);
    return std::string_view(copy);
  };
  attrs.forEach([&](std::string_view attribute, std::string_view value) {
    if (attribute.size() != 1) return;
    switch (attribute[0]) {
      case 't':
        cellType = kept(value, typeCopy);
        break;
      case 's':
        cellStyle = kept(value, styleCopy);
        break;
      case 'r':
        cellReference = kept(value, cellId);
        break;
    }
  });
  if (cellReference && !cellReference->empty()) {
    colNum.assign(columnPart(*cellReference, rows->rowNumber(), rowAscii));
    // Once, not for each cell after it without a reference: the letters may be long.
    colNumber = columnNumber(colNum);
    colIndex = 0;
  } else {
    ++colIndex;
  }
  data.clear();
  inCell = true;
}

void Sheet::valueStart() {
  settleValue();
  inCellValue = true;
  clearValue();
}

void Sheet::rowStart(const XmlAttributes& attrs) {
  settleValue();
  inRow = true;
  colIndex = 0;
  colNum.clear();
  colNumber = 0;
  rows->startRow(*attrs.get("r"), lastSpan(attrs.get("spans")));
  rowAscii = isAscii(rows->rowNumber());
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
  settleValue();
  const std::string& rowNum = rows->rowNumber();
  if (fill.readsBlocks()) {
    if (cellReference) cellId.assign(*cellReference);
    forCurrentCell([&] { fill.apply(cellReference ? &cellId : nullptr, colNum, rowNum, data); });
  }
  std::int64_t key = colNumber - 1 + colIndex;
  CellText& cell = rows->cell(key, [this] { return currentCellReference(); });
  // A repeated cell takes over the text of the earlier one, which it lets go.
  forCurrentCell([&] { rows->holdText(cell.ownedSize(), data.ownedSize()); });
  cell.swap(data);
  inCell = false;
}

void Sheet::rowEnd() {
  inRow = false;
  rows->endRow();
}

}  // namespace gridwain
