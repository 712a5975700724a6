#include "convert/Converter.h"

#include <type_traits>
#include <utility>

#include "base/FailureContext.h"
#include "base/Text.h"
#include "convert/OutputTargets.h"
#include "convert/SheetPart.h"
#include "convert/SheetSelection.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "package/Relationships.h"
#include "sheet/Sheet.h"

namespace gridwain {

namespace {

constexpr std::string_view kContentTypesPart = "/[Content_Types].xml";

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
    if constexpr (std::is_same_v<Reader, SharedStrings>)
      reader.parse(reopenable(member, *name));  // the table may be large: worth the fast scanner
    else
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
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry sheet = workbook.sheet(i);
    list.push_back({sheet.index, sheet.name, sheet.state.value_or("visible")});
  }
  return list;
}

void Gridwain::Converter::convert(const OutputTarget& outfile, const SheetChoice& sheet) {
  int sheetid = 0;
  if (const std::string* name = std::get_if<std::string>(&sheet)) {
    auto found = getSheetIdByName(*name);
    if (!found) throw SheetNotFoundException::named(*name);
    sheetid = *found;
  } else {
    sheetid = std::get<int>(sheet);
  }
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

  std::optional<SheetEntry> entry = workbook.sheetByIndex(sheet_index);
  if (!entry)
    throw XlsxValueError("Sheet with index " + std::to_string(sheet_index) +
                         " not found or can't be handled");

  if (options.progress) options.progress({sheet_index, 0, writer.bytes(), false});
  withContext({.sheet = entry->name}, [&] { convertSheetPart(*entry, writer); });
  if (options.progress) options.progress({sheet_index, writer.records(), writer.bytes(), true});
}

void Gridwain::Converter::convertSheetPart(const SheetEntry& entry, CsvWriter& writer) {
  int sheet_index = entry.index;
  auto part = resolveSheetPart(entry, sheet_index, workbook, content_types,
                               [&](const std::string& name) { return _filehandle(name); });
  if (!part) throw SheetNotFoundException("Sheet " + std::to_string(sheet_index) + " not found");

  // The sheet reads the part again for its rows after a pass for its merged ranges and
  // hyperlinks, and when its fast path gives up.
  ByteSourceOpener openPart = reopenable(part->member, part->name);
  Sheet sheet(workbook, shared_strings, styles, openPart,
              _parse<Relationships>(relationshipsPartName(part->name)));
  // Drops the parser however the conversion ends; the member stream closes with `part`.
  struct CloseSheet {
    Sheet& sheet;
    ~CloseSheet() { sheet.close(); }
  } close_sheet{sheet};

  // The pre-scans of the setters read the part too.
  inPart(part->name, [&] { setUpAndConvert(sheet, writer); });
}

void Gridwain::Converter::setUpAndConvert(Sheet& sheet, CsvWriter& writer) const {
  sheet.set_dateformat(options.dateformat);
  sheet.set_timeformat(options.timeformat);
  sheet.set_floatformat(options.floatformat);
  sheet.set_skip_empty_lines(options.skip_empty_lines);
  sheet.set_skip_trailing_columns(options.skip_trailing_columns);
  sheet.set_include_hyperlinks(options.hyperlinks);
  sheet.set_merge_cells(options.merge_cells);
  sheet.set_scifloat(options.scifloat);
  sheet.set_ignore_formats(options.ignore_formats);
  sheet.set_escape_strings(options.escape_strings);
  sheet.to_csv(writer);
}

}  // namespace gridwain
