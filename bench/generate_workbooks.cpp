// Writes the benchmark workbooks, deterministically and without holding a sheet in
// memory: the big parts are produced piece by piece while libzip deflates them.
//
//   gridwain_bench_generate KIND ROWS OUTPUT
//
// KIND: plain        ROWS x 10 columns of numbers, shared strings, dates and booleans
//       strings      ROWS distinct shared strings, one per row
//       render       ROWS x 10 columns of dates, times, percentages and floats under
//                    built-in and custom number formats
//       merge-links  `plain` plus a block of merged ranges and a block of hyperlinks
//       scripts      ROWS x 6 references into 100,000 shared strings of 40 to 160
//                    characters in many scripts
//       merged       `plain` with 1,000 merged ranges over its ROWS rows (a few hundred)
//       long-value   ROWS rows of one number of 30,000,000 digits: a text held across many
//                    reads of the member
#include <zip.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Builds a one-sheet spreadsheet package as XML text in which each cell value depends only on its
// row and column. generate() picks a cell writer and a string table for the kind and registers the
// parts with ArchiveWriter, small ones as finished strings and large ones as producer factories.
// No row is formatted until close(), when libzip asks StreamedSource for data and that runs the
// producer row by row. Parts refer to each other by number (style indexes, shared string indexes,
// rId names), so the code that writes an index and the code that writes its target have to change
// together.
constexpr std::time_t kFixedTime = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr int kColumns = 10;
constexpr long kStringPool = 5000;       // distinct strings of the plain sheet
constexpr long kBlockEntries = 1000;     // merged ranges and hyperlinks of merge-links and merged
constexpr long kScriptStrings = 100000;  // distinct strings of the scripts sheet
constexpr int kScriptColumns = 6;
// Fill target of one refill, not a cap: the output of a producer call is never split, so a single
// large row takes the buffer far beyond 65,536 bytes.
constexpr std::size_t kPiece = 1 << 16;

// A stateless pseudo-random value per (row, column): the same on every run.
std::uint64_t mix(std::uint64_t x) {
  // The arithmetic has to stay unsigned: it wraps modulo 2^64 by design, where signed overflow
  // would be undefined.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
// The factor 16 leaves room for columns 0 to 15, so no two cells share a key: row 1 column 10
// gives 26 and row 2 column 1 gives 33. A sheet of more than 15 columns would need a larger
// factor.
std::uint64_t cellRandom(long row, int column) {
  return mix(static_cast<std::uint64_t>(row) * 16 + column);
}

// A 64-bit value takes at most 20 characters, so to_chars cannot run out of room and its error
// code is not looked at. It writes no terminator, hence the append by end pointer.
void appendNumber(std::string& out, long value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}
// Without a format argument to_chars gives the shortest text that reads back as the same double,
// whatever the locale, and may choose an exponent for small values. That text fits in 32
// characters.
void appendNumber(std::string& out, double value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// Letters have no zero digit, which is why 1 is subtracted before each division: 26 gives Z, 27
// gives AA, 52 gives AZ and 702 gives ZZ.
void appendColumnLetters(std::string& out, int column) {  // 1-based, up to ZZ
  if (column > 26) out += static_cast<char>('A' + (column - 1) / 26 - 1);
  out += static_cast<char>('A' + (column - 1) % 26);
}

// Appends the next piece of a part to `out`; returns false once the part is complete.
using Producer = std::function<bool(std::string& out)>;
using ProducerFactory = std::function<Producer()>;

// A libzip source that deflates whatever a fresh producer yields, piece by piece.
class StreamedSource {
 public:
  explicit StreamedSource(ProducerFactory factory) : factory_(std::move(factory)) {}

  // Every request of libzip arrives here with the object as `state`. Data is pulled in the order
  // open, read until 0, close; the remaining commands describe the source, report its error or end
  // its life.
  static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto& self = *static_cast<StreamedSource*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        // Each open starts over with a new producer and an empty buffer, so a second open yields
        // the same bytes from the beginning.
        self.produce_ = self.factory_();
        self.pending_.clear();
        self.offset_ = 0;
        self.finished_ = false;
        return 0;
      case ZIP_SOURCE_READ:
        return static_cast<zip_int64_t>(self.read(static_cast<char*>(data), length));
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->mtime = kFixedTime;
        // Only the time is flagged as known. The size is left unset because it is not known before
        // the producer has run to its end.
        stat->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self.error_, data, length);
      case ZIP_SOURCE_FREE:
        // The libzip source owns this object once it has been created, so this is the normal place
        // of its destruction and nothing may touch `self` afterwards.
        delete &self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Seeking is not in the list, so libzip must take the data front to back. The list of
        // commands ends at -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&self.error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

 private:
  // Fills the caller's buffer completely unless the part ends first, carrying what is left in
  // pending_ over to the next call. A result of 0 therefore means the end of the part.
  std::size_t read(char* data, std::size_t length) {
    std::size_t copied = 0;
    while (copied < length) {
      if (offset_ == pending_.size()) {
        if (finished_) break;
        pending_.clear();
        offset_ = 0;
        // Small rows are gathered until a piece is full, so that one refill serves many of them.
        // The call that returns false may still have appended closing tags, so finished_ stops
        // further producing but not the copying below.
        while (pending_.size() < kPiece && !finished_)
          finished_ = !produce_(pending_);
        // The last producer call may have added nothing; without this exit the copy length would
        // be 0.
        if (pending_.empty()) break;
      }
      std::size_t n = std::min(length - copied, pending_.size() - offset_);
      std::memcpy(data + copied, pending_.data() + offset_, n);
      copied += n;
      offset_ += n;
    }
    return copied;
  }

  ProducerFactory factory_;
  Producer produce_;
  // Bytes before offset_ have already been handed out. clear() keeps the capacity, so later
  // refills rarely allocate.
  std::string pending_;
  std::size_t offset_ = 0;
  bool finished_ = false;
  zip_error_t error_{};
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(const std::string& path) {
    int error = 0;
    // ZIP_TRUNCATE makes libzip ignore the contents of an existing file at this path instead of
    // adding to them.
    archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive_) throw std::runtime_error("cannot create " + path);
  }
  // Reached with a live handle only when close() did not succeed, for example after an exception;
  // discarding then drops all pending changes. It runs before texts_ is destroyed, while the
  // sources may still point into it.
  ~ArchiveWriter() {
    if (archive_) zip_discard(archive_);
  }

  void add(const std::string& name, std::string text) {
    // libzip is given a pointer and not a copy (the final 0 also tells it not to free the data). A
    // deque never moves its elements on emplace_back; a vector could, and short strings keep their
    // characters inside the object.
    const std::string& kept = texts_.emplace_back(std::move(text));
    addSource(name, zip_source_buffer(archive_, kept.data(), kept.size(), 0));
  }
  void addStreamed(const std::string& name, ProducerFactory factory) {
    auto* state = new StreamedSource(std::move(factory));
    zip_source_t* source = zip_source_function(archive_, &StreamedSource::callback, state);
    // Without a source nobody else would delete the state. With one, ownership has passed to it
    // and ZIP_SOURCE_FREE does the deleting.
    if (!source) delete state;
    addSource(name, source);
  }
  // Deflates and writes everything; libzip renames its temporary file into place only
  // now, so an interrupted run leaves no half-written workbook.
  void close() {
    // A failed zip_close leaves the handle open, so the error text can still be read from it and
    // the destructor can discard it.
    if (zip_close(archive_) != 0)
      throw std::runtime_error(std::string("cannot write: ") + zip_strerror(archive_));
    // Tells the destructor that the handle is already gone.
    archive_ = nullptr;
  }

 private:
  void addSource(const std::string& name, zip_source_t* source) {
    if (!source) throw std::runtime_error("cannot create a source for " + name);
    zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // zip_file_add takes over the source only when it succeeds; after a failure it still belongs
    // to the caller.
    if (index < 0) {
      zip_source_free(source);
      throw std::runtime_error("cannot add " + name);
    }
    zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), kFixedTime, 0);
  }

  zip_t* archive_ = nullptr;
  std::deque<std::string> texts_;  // buffers libzip reads at close()
};

constexpr std::string_view kXmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                      "\n";
constexpr std::string_view kMain = "application/vnd.openxmlformats-officedocument.spreadsheetml";
constexpr std::string_view kRelationshipBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Cell formats shared by every workbook: index into cellXfs.
enum Style : int {
  // The numeric value is what a cell writes in its s attribute, so the order here must match the
  // formats array in stylesPart().
  kGeneral = 0,
  kDate14,       // built-in "mm-dd-yy"
  kTwoDecimals,  // built-in "0.00"
  kPercent2,     // built-in "0.00%"
  kPercent0,     // built-in "0%"
  kTime21,       // built-in "h:mm:ss"
  kDateTimeIso,  // custom "yyyy-mm-dd hh:mm:ss"
  kDateIso,      // custom "yyyy-mm-dd"
  kTimeShort,    // custom "hh:mm"
  kThousands3,   // custom "#,##0.000"
};

std::string stylesPart() {
  std::string xml(kXmlHead);
  xml +=
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<numFmts count="4">)"
      R"(<numFmt numFmtId="164" formatCode="yyyy\-mm\-dd\ hh:mm:ss"/>)"
      R"(<numFmt numFmtId="165" formatCode="yyyy\-mm\-dd"/>)"
      R"(<numFmt numFmtId="166" formatCode="hh:mm"/>)"
      R"(<numFmt numFmtId="167" formatCode="#,##0.000"/>)"
      R"(</numFmts>)"
      R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)";
  // Number format ids in the order of Style: kPercent2 is 3 and picks id 10, kPercent0 is 4 and
  // picks id 9. Ids from 164 on are the four declared in numFmts above.
  const int formats[] = {0, 14, 2, 10, 9, 21, 164, 165, 166, 167};
  // The count is a literal and has to follow the length of the array.
  xml += R"(<cellXfs count="10">)";
  for (int format : formats) {
    xml += R"(<xf numFmtId=")";
    appendNumber(xml, static_cast<long>(format));
    xml += R"(" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
  }
  xml += "</cellXfs></styleSheet>";
  return xml;
}

// `items` is inserted as markup, so it must consist of complete Relationship elements such as
// relationship() returns.
std::string relationshipsPart(std::string_view items) {
  std::string xml(kXmlHead);
  xml += R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  xml += items;
  xml += "</Relationships>";
  return xml;
}

// `type` is just the last segment of the relationship type. Nothing is escaped, so the arguments
// must be fit for an XML attribute. An external target is marked as such, or it would be looked up
// as a part inside the package.
std::string relationship(std::string_view id, std::string_view type, std::string_view target,
                         bool external = false) {
  std::string xml = R"(<Relationship Id=")";
  xml.append(id).append(R"(" Type=")").append(kRelationshipBase).append("/").append(type);
  xml.append(R"(" Target=")")
      .append(target)
      .append(external ? R"(" TargetMode="External"/>)" : R"("/>)");
  return xml;
}

// Adds everything except the sheet and the shared strings, which it only announces. With
// `with_strings` set the caller must add xl/sharedStrings.xml itself, since both the content types
// and rId3 then name it.
void addPackageParts(ArchiveWriter& archive, bool with_strings) {
  std::string types(kXmlHead);
  types +=
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)";
  // Content types share the kMain prefix, so only the ending is passed. Part names start with a
  // slash here, unlike the archive member names.
  auto override = [&](std::string_view part, std::string_view type) {
    types.append(R"(<Override PartName=")").append(part).append(R"(" ContentType=")");
    types.append(kMain).append(type).append(R"("/>)");
  };
  override("/xl/workbook.xml", ".sheet.main+xml");
  override("/xl/worksheets/sheet1.xml", ".worksheet+xml");
  override("/xl/styles.xml", ".styles+xml");
  if (with_strings) override("/xl/sharedStrings.xml", ".sharedStrings+xml");
  types += "</Types>";
  archive.add("[Content_Types].xml", types);

  archive.add("_rels/.rels",
              relationshipsPart(relationship("rId1", "officeDocument", "xl/workbook.xml")));

  std::string workbook(kXmlHead);
  workbook += R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
              R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
              R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  archive.add("xl/workbook.xml", workbook);

  std::string items = relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                      relationship("rId2", "styles", "styles.xml");
  if (with_strings) items += relationship("rId3", "sharedStrings", "sharedStrings.xml");
  archive.add("xl/_rels/workbook.xml.rels", relationshipsPart(items));
  archive.add("xl/styles.xml", stylesPart());
}

// Streams an <sst> of `count` entries, `entry(i, out)` appending the text of entry i
// (already XML-escaped).
ProducerFactory sharedStringsPart(long count, std::function<void(long, std::string&)> entry) {
  // Both lambdas capture by value, so the factory outlives the arguments it was made from and each
  // producer starts with its own counter.
  return [count, entry] {
    return Producer([count, entry, next = -1L](std::string& out) mutable {
      // -1 stands for the header, 0 to count - 1 for the entries and count for the closing tag. A
      // count of 0 still gives a well-formed, empty table.
      if (next == -1) {
        out += kXmlHead;
        out += R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")";
        appendNumber(out, count);
        out += R"(" uniqueCount=")";
        appendNumber(out, count);
        out += R"(">)";
        next = 0;
        return true;
      }
      if (next == count) {
        out += "</sst>";
        return false;
      }
      out += "<si><t>";
      entry(next++, out);
      out += "</t></si>";
      return true;
    });
  };
}

// These go into the XML unescaped, which is why the ampersand is already written as an entity.
constexpr std::string_view kWords[] = {
    "north",    "south",    "delivery", "invoice", "order", "pallet", "return", "refund",
    "priority", "standard", "express",  "hold",    "Ltd.",  "GmbH",   "&amp;",  "warehouse"};

// The plain sheet's pool: short names, every seventh with a comma so it needs quoting.
void poolString(long i, std::string& out) {
  out += "Customer ";
  appendNumber(out, i);
  out += ' ';
  out += kWords[mix(static_cast<std::uint64_t>(i)) % std::size(kWords)];
  if (i % 7 == 0) out += ", Ltd.";
}

// Distinct texts of 10 to about 80 bytes.
void distinctString(long i, std::string& out) {
  std::uint64_t r = mix(static_cast<std::uint64_t>(i) + 0x5555);
  out += "item ";
  appendNumber(out, i);
  // Between 0 and 7 words follow. Repeated words do no harm, because the number in front already
  // makes each text distinct.
  for (int words = static_cast<int>(r % 8); words > 0; --words) {
    r = mix(r);
    out += ' ';
    out += kWords[r % std::size(kWords)];
  }
}

// Words of many scripts (Latin, Greek, Cyrillic, Arabic, Hebrew, Devanagari, Thai, CJK,
// Hangul, emoji), XML-safe as they are.
constexpr std::string_view kScriptWords[] = {
    "Zürich", "Ελλάδα",     "Москва", "القاهرة",   "ירושלים",    "नमस्ते", "ภาษาไทย", "東京都",
    "北京市", "서울특별시", "😀🎉",     "São Paulo", "Ærøskøbing", "Київ", "ქართული", "Հայերեն"};

// Texts of 40 to 160 bytes drawn from the words above.
void scriptString(long i, std::string& out) {
  std::uint64_t r = mix(static_cast<std::uint64_t>(i) + 0x7777);
  // A target in bytes, from 40 (remainder 0) to 160 (remainder 120). Whole words are added until
  // it is reached, so no multi-byte character is ever cut and the last word may pass the target.
  std::size_t length = 40 + r % 121;
  std::size_t start = out.size();
  appendNumber(out, i);
  // `out` already holds earlier entries, so only the growth since `start` counts.
  while (out.size() - start < length) {
    r = mix(r);
    out += ' ';
    out += kScriptWords[r % std::size(kScriptWords)];
  }
}

using CellWriter = void (*)(long row, int column, std::string& out);

// <c> attributes and value for one cell of each sheet kind; the cell reference is
// written by the caller.
void plainCell(long row, int column, std::string& out) {
  // One draw serves the cell. The output so far ends after the r attribute's closing quote, so
  // each case must either add attributes or close the tag with >.
  std::uint64_t r = cellRandom(row, column);
  switch (column) {
    case 1:
    case 6:
      out += "><v>";
      appendNumber(out, column == 1 ? row : static_cast<long>(r % 100000));
      break;
    case 2:
    case 7:
    case 9:
      out += R"( t="s"><v>)";
      // The remainder keeps the index within 0 to 4,999, the entries that poolString() fills.
      appendNumber(out, static_cast<long>(r % kStringPool));
      break;
    case 3:
    case 8:
      out += "><v>";
      // Gives 0 to 99,999.99 in steps of a hundredth.
      appendNumber(out, static_cast<double>(r % 10000000) / 100.0);
      break;
    case 4:
      // The literal 1 is the value of kDate14.
      out += R"( s="1"><v>)";
      appendNumber(out, 36526 + static_cast<long>(r % 10000));
      break;
    case 5:
    case 10:
      out += R"( t="b"><v>)";
      out += (r & 1) ? '1' : '0';
      break;
  }
  out += "</v></c>";
}

void renderCell(long row, int column, std::string& out) {
  // Indexed by column - 1, and the switch below must supply a value that suits the style: column 4
  // has kTime21 and gets a fraction of a day.
  static constexpr Style kStyles[] = {kDate14,   kDateTimeIso, kDateIso, kTime21,      kTimeShort,
                                      kPercent2, kPercent0,    kGeneral, kTwoDecimals, kThousands3};
  std::uint64_t r = cellRandom(row, column);
  out += R"( s=")";
  appendNumber(out, static_cast<long>(kStyles[column - 1]));
  out += R"("><v>)";
  // A whole number of seconds as a fraction of a day, always below 1: a remainder of 43,200 gives
  // 0.5. Adding it to `date` therefore never changes the day.
  double fraction = static_cast<double>(r % 86400) / 86400.0;
  double date = 36526 + static_cast<double>(r % 20000);
  switch (column) {
    case 1:
    case 3:
      appendNumber(out, static_cast<long>(date));
      break;
    case 2:
      appendNumber(out, date + fraction);
      break;
    case 4:
    case 5:
      appendNumber(out, fraction);
      break;
    case 6:
    case 7:
      // Runs from -1 (remainder 0) to 1 (remainder 20,000), so negative percentages occur too.
      appendNumber(out, static_cast<double>(r % 20001) / 10000.0 - 1.0);
      break;
    default:
      // Dividing by 997 gives long fractions that the formats have to round. The values run from
      // -1,000,000 to about 1,006,018.
      appendNumber(out, static_cast<double>(r % 2000000001) / 997.0 - 1000000.0);
      break;
  }
  out += "</v></c>";
}

void longValueCell(long, int, std::string& out) {
  constexpr std::size_t kLongValue = 30'000'000;  // under the 32 MiB bound on a text
  out += "><v>";
  // The row comes from one producer call, so the whole text sits in StreamedSource's buffer at
  // once, and libzip's reads then take it in parts.
  out.append(kLongValue, '1');
  out += "</v></c>";
}

void scriptsCell(long row, int column, std::string& out) {
  out += R"( t="s"><v>)";
  appendNumber(out, static_cast<long>(cellRandom(row, column) % kScriptStrings));
  out += "</v></c>";
}

void stringsCell(long row, int, std::string& out) {
  out += R"( t="s"><v>)";
  // Shared string indexes start at 0 and rows at 1: row 1 refers to entry 0 and the last row to
  // entry rows - 1, which is why both parts get the same count.
  appendNumber(out, row - 1);
  out += "</v></c>";
}

// Writes the start of each cell up to its reference, such as C12 for column 3 of row 12, and
// leaves the rest, including the closing tag, to `cell`.
void appendRow(long row, int columns, CellWriter cell, std::string& out) {
  out += R"(<row r=")";
  appendNumber(out, row);
  out += R"(" spans="1:)";
  appendNumber(out, static_cast<long>(columns));
  out += R"(">)";
  for (int column = 1; column <= columns; ++column) {
    out += R"(<c r=")";
    appendColumnLetters(out, column);
    appendNumber(out, row);
    out += '"';
    cell(row, column, out);
  }
  out += "</row>";
}

// Rows spread evenly over the sheet, one per merged range or hyperlink.
long blockRow(long entry, long rows, long offset) {
  // Multiplying before dividing keeps the spread even: with 5,000 rows and offset 1, entry 3 gives
  // 15 + 1, so row 17. The outer remainder wraps the offset round, keeping the result within 1 to
  // rows. Below 1,000 rows neighbouring entries share a row: with 300 rows and offset 0, entries 0
  // to 3 all give row 1.
  return 1 + (entry * rows / kBlockEntries + offset) % rows;
}

// A mergeCells block of kBlockEntries ranges, range i covering columns `first_column(i)`
// and `last_column(i)` of row `row(i)` and the row below it.
std::string mergeCellsBlock(long rows, const std::function<long(long)>& row,
                            const std::function<int(long)>& first_column,
                            const std::function<int(long)>& last_column) {
  std::string xml = R"(<mergeCells count=")";
  appendNumber(xml, kBlockEntries);
  xml += R"(">)";
  for (long i = 0; i < kBlockEntries; ++i) {
    xml += R"(<mergeCell ref=")";
    appendColumnLetters(xml, first_column(i));
    appendNumber(xml, row(i));
    xml += ':';
    appendColumnLetters(xml, last_column(i));
    // A range that starts on the last row is cut to that one row instead of reaching below the
    // sheet.
    appendNumber(xml, std::min(row(i) + 1, rows));
    xml += R"("/>)";
  }
  return xml + "</mergeCells>";
}

std::string mergeAndLinkBlocks(long rows) {
  std::string xml = mergeCellsBlock(
      rows, [rows](long i) { return blockRow(i, rows, 1); }, [](long) { return 2; },
      [](long) { return 4; });
  // Hyperlinks come after mergeCells because the worksheet schema fixes the order of these
  // elements.
  xml += R"(<hyperlinks>)";
  for (long i = 0; i < kBlockEntries; ++i) {
    xml += R"(<hyperlink ref="G)";
    // Offset by half the distance between entries, which puts links between the merged rows: with
    // 100,000 rows the links are on rows 51, 151 and so on, the merged ranges start on rows 2, 102
    // and so on.
    appendNumber(xml, blockRow(i, rows, rows / kBlockEntries / 2));
    xml += R"(" r:id="rId)";
    appendNumber(xml, i + 1);
    xml += R"("/>)";
  }
  xml += "</hyperlinks>";
  return xml;
}

// Ranges of two columns and two rows at columns and rows that shift from range to range,
// so that many of them overlap.
std::string mergedBlock(long rows) {
  auto column = [](long i) { return 1 + static_cast<int>(i % (kColumns - 1)); };
  return mergeCellsBlock(
      rows, [rows](long i) { return blockRow(i, rows, 0); }, column,
      [column](long i) { return column(i) + 1; });
}

std::string linkRelationships() {
  std::string items;
  for (long i = 0; i < kBlockEntries; ++i) {
    // Must produce the same ids, rId1 to rId1000, that mergeAndLinkBlocks() puts on the
    // hyperlinks.
    std::string id = "rId" + std::to_string(i + 1);
    items += relationship(id, "hyperlink", "https://example.com/items/" + std::to_string(i), true);
  }
  return relationshipsPart(items);
}

ProducerFactory worksheetPart(long rows, int columns, CellWriter cell,
                              std::string after_sheet_data) {
  // Copies everything, including the trailing block, because the producer runs only during
  // close(), when the arguments are gone.
  return [=] {
    return Producer([=, next = 0L](std::string& out) mutable {
      // 0 stands for the header, 1 to rows for the row to write next, and anything above for the
      // end. With 0 rows the header is followed directly by the closing tags.
      if (next == 0) {
        out += kXmlHead;
        out += R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
               R"(<dimension ref="A1:)";
        appendColumnLetters(out, columns);
        appendNumber(out, rows);
        out += R"("/><sheetData>)";
        next = 1;
        return true;
      }
      if (next > rows) {
        out += "</sheetData>";
        out += after_sheet_data;
        out += "</worksheet>";
        return false;
      }
      appendRow(next++, columns, cell, out);
      return true;
    });
  };
}

void generate(std::string_view kind, long rows, const std::string& path) {
  ArchiveWriter archive(path);
  if (kind == "plain" || kind == "merge-links") {
    bool links = kind == "merge-links";
    // The flag has to agree with whether a shared strings part is added below; the kinds without
    // string cells pass false.
    addPackageParts(archive, true);
    archive.addStreamed("xl/sharedStrings.xml", sharedStringsPart(kStringPool, poolString));
    archive.addStreamed(
        "xl/worksheets/sheet1.xml",
        worksheetPart(rows, kColumns, plainCell, links ? mergeAndLinkBlocks(rows) : ""));
    // The r:id values on the sheet's hyperlinks are resolved through this part, so it goes with
    // the link block.
    if (links) archive.add("xl/worksheets/_rels/sheet1.xml.rels", linkRelationships());
  } else if (kind == "merged") {
    addPackageParts(archive, true);
    archive.addStreamed("xl/sharedStrings.xml", sharedStringsPart(kStringPool, poolString));
    archive.addStreamed("xl/worksheets/sheet1.xml",
                        worksheetPart(rows, kColumns, plainCell, mergedBlock(rows)));
  } else if (kind == "scripts") {
    addPackageParts(archive, true);
    archive.addStreamed("xl/sharedStrings.xml", sharedStringsPart(kScriptStrings, scriptString));
    archive.addStreamed("xl/worksheets/sheet1.xml",
                        worksheetPart(rows, kScriptColumns, scriptsCell, ""));
  } else if (kind == "strings") {
    addPackageParts(archive, true);
    archive.addStreamed("xl/sharedStrings.xml", sharedStringsPart(rows, distinctString));
    archive.addStreamed("xl/worksheets/sheet1.xml", worksheetPart(rows, 1, stringsCell, ""));
  } else if (kind == "render") {
    addPackageParts(archive, false);
    archive.addStreamed("xl/worksheets/sheet1.xml", worksheetPart(rows, kColumns, renderCell, ""));
  } else if (kind == "long-value") {
    addPackageParts(archive, false);
    archive.addStreamed("xl/worksheets/sheet1.xml", worksheetPart(rows, 1, longValueCell, ""));
  } else {
    // Leaves through the destructor of `archive`, which discards it, so nothing is written for an
    // unknown kind.
    throw std::runtime_error("unknown kind " + std::string(kind));
  }
  // All streamed parts are generated inside this call, so this is where nearly all of the run time
  // goes.
  archive.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(
        stderr,
        "usage: %s plain|strings|render|merge-links|scripts|merged|long-value ROWS OUTPUT\n",
        argv[0]);
    return 2;
  }
  try {
    // stol throws when the argument does not start with a number or is out of range, which ends in
    // the same message and status 1 as a failed write.
    generate(argv[1], std::stol(argv[2]), argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
