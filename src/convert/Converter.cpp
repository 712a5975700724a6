#include "convert/Converter.h"

#include <utility>

#include "base/FailureContext.h"
#include "base/Text.h"
#include "convert/OutputTargets.h"
#include "convert/SheetPart.h"
#include "convert/SheetSelection.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "csv/RecordSink.h"
#include "package/Relationships.h"
#include "sheet/Sheet.h"

namespace gridwain {

namespace {

constexpr std::string_view kContentTypesPart = "/[Content_Types].xml";

SheetInfo sheetInfo(const SheetEntry& sheet) {
  return {sheet.index, sheet.name, sheet.state.value_or("visible")};
}

// The records of the row reader, handed on as they come.
class HandlerSink final : public RecordSink {
 public:
  explicit HandlerSink(const RecordHandler& handler) : handler_(handler) {}
  void writeRecord(const std::vector<std::string_view>& fields) override { handler_(fields); }

 private:
  const RecordHandler& handler_;
};

}  // namespace

Gridwain::Converter::Converter(std::unique_ptr<ZipArchive> archive,
                               std::optional<std::string> input_path_, ConverterOptions options_)
    : options(std::move(options_)),
      ziphandle(std::move(archive)),
      input_path(std::move(input_path_)) {
  readWorkbookParts();
}

void Gridwain::Converter::readWorkbookParts() {
  content_types = _parse<ContentTypes>(std::string(kContentTypesPart));
  // Without a content-types part, look where one would have pointed by default.
  content_types.applyDefaults();
  const ContentTypes::Types& types = content_types.types;
  shared_strings = _parse<SharedStrings>(types.shared_strings);
  styles = _parse<Styles>(types.styles);
  workbook = _parse<Workbook>(types.workbook);
  for (const std::string& name : *types.relationships) {
    if (name.find("book") == std::string::npos) continue;
    workbook.relationships = _parse<Relationships>(name);
    break;
  }
  if (options.no_line_breaks)
    shared_strings.replace_line_breaks();
  else if (options.escape_strings)
    shared_strings.escape_strings();
}

std::unique_ptr<ZipMember> Gridwain::Converter::_filehandle(
    const std::optional<std::string>& name) const {
  if (!name || name->empty()) return nullptr;
  auto index = ziphandle->findLowercase(asciiLower(std::string_view(*name).substr(1)));
  if (!index) return nullptr;
  return ziphandle->open(*index);
}

ByteSourceOpener Gridwain::Converter::reopenable(std::unique_ptr<ZipMember>& member,
                                                 const std::string& name) const {
  return [this, &member, name, reopen = false]() mutable {
    if (std::exchange(reopen, true)) {
      member.reset();  // closed first: one member at a time reads the archive
      member = _filehandle(name);
    }
    return member->source();
  };
}

template <class Reader>
Reader Gridwain::Converter::_parse(const std::optional<std::string>& name) const {
  Reader reader;
  if (!name) return reader;
  inPart(*name, [&] {
    auto member = _filehandle(name);
    if (!member) return;
    reader.parse(member->source());
  });
  return reader;
}

template <class Action>
void Gridwain::Converter::inPart(const std::string& name, Action&& action) const {
  withContext({.part = shownPartName(name)}, [&] {
    try {
      action();
    } catch (const std::bad_alloc&) {
      throw DataError("too large to convert in the memory available");
    }
  });
}

std::optional<int> Gridwain::Converter::getSheetIdByName(const std::string& name) const {
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i)
    if (SheetEntry sheet = workbook.sheet(i); sheet.name == name) return sheet.index;
  return std::nullopt;
}

std::vector<SheetInfo> Gridwain::Converter::sheets() const {
  std::vector<SheetInfo> list;
  list.reserve(workbook.sheetCount());
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i)
    list.push_back(sheetInfo(workbook.sheet(i)));
  return list;
}

void Gridwain::Converter::readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                                      const SheetHandler& onSheet) {
  HandlerSink records(onRecord);
  if (int sheetid = sheetNumber(sheet); sheetid > 0) {
    readSheet(sheetEntry(sheetid), records);
    return;
  }
  SheetSelection selection(options);
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry entry = workbook.sheet(i);
    if (!selection.admits(entry)) continue;
    if (onSheet) onSheet(sheetInfo(entry));
    readSheet(entry, records);
  }
}

int Gridwain::Converter::sheetNumber(const SheetChoice& sheet) const {
  const std::string* name = std::get_if<std::string>(&sheet);
  if (!name) return std::get<int>(sheet);
  auto found = getSheetIdByName(*name);
  if (!found) throw SheetNotFoundException::named(*name);
  return *found;
}

void Gridwain::Converter::convert(const OutputTarget& outfile, const SheetChoice& sheet) {
  int sheetid = sheetNumber(sheet);
  if (sheetid > 0)
    _convert(sheetid, outfile);
  else
    convertAll(outfile);
}

void Gridwain::Converter::convertAll(const OutputTarget& outfile) {
  const std::string* directory = std::get_if<std::string>(&outfile);
  FileDescriptor directory_fd;
  if (directory) directory_fd = openSheetDirectory(*directory, options.refuse_output_links);
  std::optional<SheetFileNames> file_names;
  if (directory) file_names.emplace(*directory);
  // On a stream, the delimiter lines and every sheet's records go through one sink.
  std::unique_ptr<OutputSink> stream_sink;
  if (!directory) stream_sink = openStreamOutput(*std::get<std::ostream*>(outfile));
  SheetSelection selection(options);
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry sheet = workbook.sheet(i);
    if (!selection.admits(sheet)) continue;
    if (directory) {
      std::string name = file_names->claim(sheet.name);
      std::unique_ptr<OutputSink> sink =
          openSheetFile(directory_fd.get(), name, file_names->shown(name));
      convertSheet(sheet.index, *sink);
      sink->close();
      continue;
    }
    if (options.sheetdelimiter && !options.sheetdelimiter->empty()) {
      withContext({.sheet = sheet.name}, [&] {
        stream_sink->write(*options.sheetdelimiter);
        stream_sink->write(" ");
        stream_sink->write(std::to_string(sheet.index));
        stream_sink->write(" - ");
        stream_sink->write(sheet.name);
        stream_sink->write(options.lineterminator);
        stream_sink->endRecord();
      });
    }
    convertSheet(sheet.index, *stream_sink);
  }
  if (stream_sink) stream_sink->close();
}

void Gridwain::Converter::_convert(int sheet_index, const OutputTarget& outfile) {
  std::unique_ptr<OutputSink> sink;
  if (const auto* path = std::get_if<std::string>(&outfile))
    sink = openOutput(*path);
  else
    sink = openStreamOutput(*std::get<std::ostream*>(outfile));
  convertSheet(sheet_index, *sink);
  sink->close();
}

std::unique_ptr<OutputSink> Gridwain::Converter::openOutput(const std::string& path) const {
  if (input_path) refuseOutputOverInput(*input_path, path);
  return std::make_unique<OutputSink>(
      path, OutputSink::FileOptions{options.outputencoding, options.refuse_output_links});
}

std::unique_ptr<OutputSink> Gridwain::Converter::openSheetFile(int directory,
                                                               const std::string& name,
                                                               const std::string& shown) const {
  if (input_path) refuseOutputOverInput(*input_path, name, directory, &shown);
  // Never through a link, wherever the directory came from.
  return std::make_unique<OutputSink>(
      [&] { return createOutputFile(directory, name, shown, true); }, shown,
      options.outputencoding);
}

std::unique_ptr<OutputSink> Gridwain::Converter::openStreamOutput(std::ostream& stream) const {
  return std::make_unique<OutputSink>(stream,
                                      options.encode_streams ? options.outputencoding : "utf-8");
}

void Gridwain::Converter::convertSheet(int sheet_index, OutputSink& sink) {
  CsvWriter::ProgressReport report;
  if (options.progress)
    report = [&](std::uint64_t rows, std::uint64_t bytes) {
      options.progress({sheet_index, rows, bytes, false});
    };
  CsvWriter writer(sink, options.delimiter, options.quoting, options.lineterminator,
                   std::move(report));

  SheetEntry entry = sheetEntry(sheet_index);
  if (options.progress) options.progress({sheet_index, 0, writer.bytes(), false});
  readSheet(entry, writer);
  if (options.progress) options.progress({sheet_index, writer.records(), writer.bytes(), true});
}

SheetEntry Gridwain::Converter::sheetEntry(int sheet_index) const {
  std::optional<SheetEntry> entry = workbook.sheetByIndex(sheet_index);
  if (!entry)
    throw XlsxValueError("Sheet with index " + std::to_string(sheet_index) +
                         " not found or can't be handled");
  return *entry;
}

void Gridwain::Converter::readSheet(const SheetEntry& entry, RecordSink& records) {
  withContext({.sheet = entry.name}, [&] { convertSheetPart(entry, records); });
}

void Gridwain::Converter::convertSheetPart(const SheetEntry& entry, RecordSink& records) {
  int sheet_index = entry.index;
  auto part = resolveSheetPart(entry, sheet_index, workbook, content_types,
                               [&](const std::string& name) { return _filehandle(name); });
  if (!part) throw SheetNotFoundException("Sheet " + std::to_string(sheet_index) + " not found");

  // The sheet reads the part again for its rows after a pass for its merged ranges and
  // hyperlinks.
  ByteSourceOpener openPart = reopenable(part->member, part->name);
  Sheet sheet(workbook, shared_strings, styles, openPart,
              _parse<Relationships>(relationshipsPartName(part->name)), sheetOptions());
  // Drops the parser however the conversion ends; the member stream closes with `part`.
  struct CloseSheet {
    Sheet& sheet;
    ~CloseSheet() { sheet.close(); }
  } close_sheet{sheet};

  inPart(part->name, [&] { sheet.toCsv(records); });
}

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
