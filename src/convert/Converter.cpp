/*
 * Reads the workbook-wide tables of an XLSX package once, at construction, then turns chosen
 * sheets into CSV text or into records for a callback. convert and readRecords both begin with
 * parts.startConversion, reduce the sheet choice to a number and meet in readSheet, which accepts
 * any RecordSink: a CsvWriter for output, a HandlerSink for callbacks. A number above 0 means one
 * sheet; otherwise the workbook is walked in order through a SheetSelection. The opener decides
 * where bytes land, so the sheet code sees only a sink.
 */
#include "convert/Converter.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "base/FailureContext.h"
#include "convert/SheetList.h"
#include "convert/SheetSelection.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "csv/RecordSink.h"
#include "package/Relationships.h"
#include "sheet/Sheet.h"
#include "sheet/render/NumberFormat.h"

namespace gridwain {

namespace {

constexpr std::string_view kContentTypesPart = "/[Content_Types].xml";

// Joins lambdas into one callable whose overloads std::visit chooses by the alternative held. A
// target alternative that no lambda accepts fails to compile instead of being ignored at run time.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Below this much XML a sheet converts faster on one thread than the chunks cost.
constexpr std::uint64_t kChunkedSheetBytes = std::uint64_t{4} << 20;
// 4 MiB / 768 KiB is about 5.3, so even the smallest sheet to be chunked spans more than five
// chunks.
constexpr std::size_t kChunkBytes = std::size_t{768} << 10;

// The chunk size of a sheet part of `partBytes`: 0 keeps it on one thread. Tests and
// fuzzers set GRIDWAIN_TEST_CHUNK_BYTES to cut chunks of any sheet on any machine.
std::size_t chunkBytes(std::uint64_t partBytes) {
  // The forced value wins over both the size and the core count. Text that strtoull cannot parse
  // gives 0, which again means one thread.
  if (const char* forced = std::getenv("GRIDWAIN_TEST_CHUNK_BYTES"))
    return static_cast<std::size_t>(std::strtoull(forced, nullptr, 10));
  // hardware_concurrency may return 0 when the count is unknown, which is treated here like a
  // single core. A part of exactly 4194304 bytes is already chunked.
  if (partBytes < kChunkedSheetBytes || std::thread::hardware_concurrency() < 2) return 0;
  return kChunkBytes;
}

SheetInfo sheetInfo(const SheetEntry& sheet) {
  // A sheet that states no visibility is reported as visible.
  return {sheet.index, sheet.name, sheet.state.value_or("visible")};
}

// The records of the row reader, handed on as they come.
class HandlerSink final : public RecordSink {
 public:
  explicit HandlerSink(const RecordHandler& handler) : handler_(handler) {}
  void writeRecord(const std::vector<std::string_view>& fields) override { handler_(fields); }

 private:
  // Held by reference, so the handler must outlive the sink; readRecords keeps both for the length
  // of one call.
  const RecordHandler& handler_;
};

}  // namespace

// Members are initialized in declaration order, so `options` is filled before `parts` and `opener`
// read it. The parameter has another name here so that `options` means the member and not the
// argument already moved from.
Gridwain::Converter::Converter(std::unique_ptr<ZipArchive> archive,
                               const std::optional<std::string>& inputPath,
                               const std::string& inputName, ConverterOptions givenOptions)
    : options(std::move(givenOptions)),
      parts(std::move(archive), options.stop),
      opener(options, inputPath, inputName),
      numberFormats(std::make_shared<NumberFormatCache>()) {
  readWorkbookParts();
}

// Content types come first because they name the parts that the later parses ask for. The
// relationships are assigned after the workbook is parsed, since assigning the parsed workbook
// replaces the whole object and would drop them.
void Gridwain::Converter::readWorkbookParts() {
  contentTypes = parts.parse<ContentTypes>(std::string(kContentTypesPart));
  // Without a content-types part, look where one would have pointed by default.
  contentTypes.applyDefaults();
  const ContentTypes::Types& types = contentTypes.types;
  sharedStrings = parts.parse<SharedStrings>(types.sharedStrings);
  styles = parts.parse<Styles>(types.styles);
  workbook = parts.parse<Workbook>(types.workbook);
  // Takes the first relationships part with "book" in its name, such as
  // /xl/_rels/workbook.xml.rels; a package-level /_rels/.rels is passed over.
  for (const std::string& name : *types.relationships) {
    if (name.find("book") == std::string::npos) continue;
    workbook.relationships = parts.parse<Relationships>(name);
    break;
  }
  // The shared strings are rewritten once for the workbook, before a sheet uses them. With both
  // options set, only the line breaks are replaced.
  if (!types.sharedStrings || !(options.no_line_breaks || options.escape_strings)) return;
  parts.inPart(*types.sharedStrings, [&] {
    if (options.no_line_breaks)
      sharedStrings.replaceLineBreaks();
    else
      sharedStrings.escapeStrings();
  });
}

// Compares names exactly, case included, and returns the first match in workbook order. The result
// is the sheet's own index, not its position in the list.
std::optional<int> Gridwain::Converter::getSheetIdByName(const std::string& name) const {
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i)
    if (SheetEntry sheet = workbook.sheet(i); sheet.name == name) return sheet.index;
  return std::nullopt;
}

// A number is returned as given, without a look at the list: 99 in a workbook of three sheets
// fails later, in sheetEntry.
int Gridwain::Converter::sheetNumber(const SheetChoice& sheet) const {
  const std::string* name = std::get_if<std::string>(&sheet);
  if (!name) return std::get<int>(sheet);
  auto found = getSheetIdByName(*name);
  if (!found) {
    SheetNotFoundException error = SheetNotFoundException::named(*name);
    error.setCause(sheetListCause());
    throw error;
  }
  return *found;
}

std::vector<SheetInfo> Gridwain::Converter::sheets(std::size_t limit) const {
  std::vector<SheetInfo> list;
  // The default limit is SIZE_MAX, so it must be cut to the real count before reserve sees it.
  std::size_t count = std::min(limit, workbook.sheetCount());
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    list.push_back(sheetInfo(workbook.sheet(i)));
  return list;
}

// For a single sheet onSheet is not called; in a walk over all sheets it comes before the records
// of each admitted sheet. onSheet may be empty, but onRecord is called without a test.
void Gridwain::Converter::readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                                      const SheetHandler& onSheet) {
  parts.startConversion();
  HandlerSink records(onRecord);
  if (int sheetid = sheetNumber(sheet); sheetid > 0) {
    readSheet(sheetEntry(sheetid), records);
    return;
  }
  if (workbook.sheetCount() == 0) throw DataError("nothing to convert: " + whyNoSheets());
  SheetSelection selection(options);
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry entry = workbook.sheet(i);
    if (!selection.admits(entry)) continue;
    if (onSheet) onSheet(sheetInfo(entry));
    readSheet(entry, records);
  }
}

std::string Gridwain::Converter::sheetListCause() const {
  if (workbook.sheetCount() == 0) return whyNoSheets();
  // The list is cut to kListedSheets entries, so the full count is passed along as well.
  return describeSheets(sheets(kListedSheets), workbook.sheetCount());
}

bool Gridwain::Converter::isOpenDocument() const {
  constexpr std::string_view kType = "application/vnd.oasis.opendocument";
  try {
    auto mimetype = parts.open("/mimetype");
    char start[kType.size()];
    // Only as many bytes as the prefix has are read, so
    // "application/vnd.oasis.opendocument.spreadsheet" matches too. A shorter member gives a
    // shorter view and compares unequal, and an absent one gives false.
    return mimetype && std::string_view(start, mimetype->read(start, sizeof start)) == kType;
  } catch (const Error&) {
    return false;  // a damaged member tells nothing; the message goes on without it
  }
}

// Tries the specific explanations first: another file format, then a missing workbook part, and
// only then an empty sheet list.
std::string Gridwain::Converter::whyNoSheets() const {
  if (isOpenDocument()) return "it is an OpenDocument file (such as .ods), not an XLSX workbook";
  if (parts.contains("/xl/workbook.bin"))
    return "it is an XLSB binary workbook, not an XLSX workbook";
  // Dereferenced without a test, so it relies on the applyDefaults call made at construction to
  // supply a name.
  const std::string& part = *contentTypes.types.workbook;
  if (!parts.contains(part))
    return "the archive has no workbook part " + shownPartName(part) +
           (parts.contains(std::string(kContentTypesPart)) ? "" : " (nor a content-types part)");
  return "its workbook part " + shownPartName(part) + " lists no sheets";
}

void Gridwain::Converter::convert(const OutputTarget& outfile, const SheetChoice& sheet) {
  parts.startConversion();
  // The name is looked up before an output is opened, so an unknown one leaves the target
  // untouched.
  int sheetid = sheetNumber(sheet);
  if (sheetid > 0)
    convertOne(sheetid, outfile);
  else
    convertAll(outfile);
}

void Gridwain::Converter::convertOne(int sheetIndex, const OutputTarget& outfile) {
  auto write = [&](OutputSink& sink) { convertSheet(sheetIndex, sink); };
  std::visit(Overloaded{
                 [&](const FileOutput& target) { opener.writeFile(target.path, write); },
                 [&](const DirectoryOutput& target) {
                   // Looked up before the directory is opened, so an unknown number fails without
                   // creating one.
                   SheetEntry entry = sheetEntry(sheetIndex);
                   OutputDirectory directory = opener.openDirectory(target.path);
                   opener.writeSheetFile(directory, entry.name, write);
                   // Reached only once the sheet file is done. If something throws earlier, the
                   // destructor of `made` removes the new directories that are still empty.
                   directory.made.keep();
                 },
                 [&](std::ostream* stream) { opener.writeStream(stream, write); },
             },
             outfile);
}

// A file or stream receives all admitted sheets through one sink, while a directory gets one file
// for each.
void Gridwain::Converter::convertAll(const OutputTarget& outfile) {
  // Asked for every sheet of a workbook that has none, the run must not look successful.
  if (workbook.sheetCount() == 0) throw DataError("nothing to convert: " + whyNoSheets());
  auto write = [&](OutputSink& sink) { writeAllTo(sink); };
  std::visit(Overloaded{
                 [&](const FileOutput& target) { opener.writeFile(target.path, write); },
                 [&](const DirectoryOutput& target) {
                   OutputDirectory directory = opener.openDirectory(target.path);
                   writeAllInto(directory);
                   directory.made.keep();
                 },
                 [&](std::ostream* stream) { opener.writeStream(stream, write); },
             },
             outfile);
}

void Gridwain::Converter::writeAllTo(OutputSink& sink) {
  SheetSelection selection(options);
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry sheet = workbook.sheet(i);
    if (!selection.admits(sheet)) continue;
    writeDelimiterLine(sink, sheet);
    convertSheet(sheet.index, sink);
  }
}

void Gridwain::Converter::writeAllInto(OutputDirectory& directory) {
  // The names of all sheets, even those not admitted, must be reserved before the first claim.
  // With sheets "a/b" and "a_b", the first would become a_b.csv, but the second bears that name,
  // so "a/b" gets "a_b (2).csv".
  std::vector<std::string> names;
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i)
    names.push_back(workbook.sheet(i).name);
  directory.names.reserve(names);
  SheetSelection selection(options);
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry sheet = workbook.sheet(i);
    if (!selection.admits(sheet)) continue;
    opener.writeSheetFile(directory, sheet.name,
                          [&](OutputSink& sink) { convertSheet(sheet.index, sink); });
  }
}

// With the delimiter "-----", sheet 2 named Data gives "----- 2 - Data" and the line terminator.
// An absent or empty delimiter writes no line at all.
void Gridwain::Converter::writeDelimiterLine(OutputSink& sink, const SheetEntry& sheet) const {
  if (!options.sheetdelimiter || options.sheetdelimiter->empty()) return;
  withContext({.sheet = sheet.name}, [&] {
    sink.write(*options.sheetdelimiter);
    sink.write(" ");
    sink.write(std::to_string(sheet.index));
    sink.write(" - ");
    sink.write(sheet.name);
    sink.write(options.lineterminator);
    sink.endRecord();
  });
}

SheetEntry Gridwain::Converter::sheetEntry(int sheetIndex) const {
  std::optional<SheetEntry> entry = workbook.sheetByIndex(sheetIndex);
  if (!entry) {
    XlsxValueError error = XlsxValueError::noSheetNumbered(sheetIndex);
    error.setCause(sheetListCause());
    throw error;
  }
  return *entry;
}

// Progress is sent with false at the start and while rows are written, and with true only after
// readSheet returns, so a sheet that fails never reports itself finished. Without a progress
// callback the report passed to the writer stays empty.
void Gridwain::Converter::convertSheet(int sheetIndex, OutputSink& sink) {
  CsvWriter::ProgressReport report;
  if (options.progress)
    report = [&](std::uint64_t rows, std::uint64_t bytes) {
      options.progress({sheetIndex, rows, bytes, false});
    };
  CsvWriter writer(sink, options.delimiter, options.quoting, options.lineterminator,
                   std::move(report), options.stop);
  sink.stopOn(options.stop);
  // Comes before the first progress call, so an unknown number reports no start.
  SheetEntry entry = sheetEntry(sheetIndex);
  if (options.progress) options.progress({sheetIndex, 0, writer.bytes(), false});
  readSheet(entry, writer);
  if (options.progress) options.progress({sheetIndex, writer.records(), writer.bytes(), true});
}

// The context wraps the search for the part as well as its reading, so both kinds of failure name
// the sheet, for files and callbacks alike.
void Gridwain::Converter::readSheet(const SheetEntry& entry, RecordSink& records) {
  withContext({.sheet = entry.name}, [&] { convertSheetPart(entry, records); });
}

void Gridwain::Converter::convertSheetPart(const SheetEntry& entry, RecordSink& records) {
  // Must live to the end of the function, as the sheet reads through its member. Locals are
  // destroyed in reverse order, so the sheet goes first.
  auto part = resolver.resolve(entry);
  if (!part) {
    SheetNotFoundException error("Sheet " + std::to_string(entry.index) + " not found");
    error.setCause(resolver.whyMissing(entry));
    throw error;
  }

  // The sheet reads the part again for its rows after a pass for its merged ranges and
  // hyperlinks.
  SheetOptions sheetSetting = sheetOptions();
  // Set here and not in sheetOptions because it depends on the size of this one part.
  sheetSetting.chunkBytes = chunkBytes(part->member->recordedSize());
  ByteSourceOpener openPart = parts.reopenable(part->member, part->name);
  Sheet sheet(workbook, sharedStrings, styles, openPart,
              parts.parse<Relationships>(relationshipsPartName(part->name),
                                         PackageParts::Reading::perSheet),
              sheetSetting, numberFormats);
  // Drops the parser however the conversion ends; the member stream closes with `part`.
  struct CloseSheet {
    // This guard is declared after the sheet, so its destructor runs while the sheet still exists.
    Sheet& sheet;
    ~CloseSheet() { sheet.close(); }
  } closeSheet{sheet};

  // Despite its name, toCsv feeds whichever sink it is given, a record handler included.
  parts.inPart(part->name, [&] { sheet.toCsv(records); });
}

// Copies the options that apply to every sheet alike. An absent timeformat leaves the default of
// SheetOptions standing.
SheetOptions Gridwain::Converter::sheetOptions() const {
  SheetOptions sheet;
  sheet.dateformat = options.dateformat;
  if (options.timeformat) sheet.timeformat = *options.timeformat;
  sheet.floatformat = options.floatformat;
  sheet.scifloat = options.scifloat;
  sheet.ignoreFormats = options.ignore_formats;
  sheet.skipEmptyLines = options.skip_empty_lines;
  sheet.skipTrailingColumns = options.skip_trailing_columns;
  sheet.mergeCells = options.merge_cells;
  sheet.hyperlinks = options.hyperlinks;
  sheet.escapeStrings = options.escape_strings;
  return sheet;
}

}  // namespace gridwain
