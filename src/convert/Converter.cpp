#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>

#include "gridwain/gridwain.h"
#include "package/ContentTypes.h"
#include "package/CsvWriter.h"
#include "package/EscapePrepass.h"
#include "package/OutputSink.h"
#include "package/Relationships.h"
#include "package/SheetSelection.h"
#include "package/Workbook.h"
#include "package/ZipArchive.h"
#include "sheet/Sheet.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {

namespace {

constexpr std::string_view kContentTypesPart = "/[Content_Types].xml";

struct SheetPart {
  std::string name;
  std::unique_ptr<ZipMember> member;
};

// A sheet name as a file name directly inside the output directory: path separators
// become underscores (".csv" is always appended, so "." and ".." cannot escape).
std::string sheetFileName(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  return file + ".csv";
}

}  // namespace

Gridwain::Gridwain(const std::string& path, ConverterOptions options_) : options(std::move(options_)) {
  ziphandle = ZipArchive::openPath(path);
  if (!ziphandle) throw InvalidXlsxFileException("Invalid xlsx file: " + path);
  open(path);
}

Gridwain::Gridwain(std::istream& stream, ConverterOptions options_) : options(std::move(options_)) {
  ziphandle = ZipArchive::openStream(stream);
  if (!ziphandle) throw InvalidXlsxFileException("Invalid xlsx file: <stream>");
  open("<stream>");
}

Gridwain::~Gridwain() = default;

void Gridwain::open(const std::string&) {
  content_types = _parse<ContentTypes>(std::string(kContentTypesPart));
  // Without a content-types part, look where one would have pointed by default.
  content_types->applyDefaults();
  const ContentTypes::Types& types = content_types->types;
  shared_strings = _parse<SharedStrings>(types.shared_strings);
  styles = _parse<Styles>(types.styles);
  workbook = _parse<Workbook>(types.workbook);
  for (const std::string& name : *types.relationships) {
    if (name.find("book") == std::string::npos) continue;
    workbook->relationships = std::move(*_parse<Relationships>(name));
    break;
  }
  if (options.no_line_breaks)
    shared_strings->replace_line_breaks();
  else if (options.escape_strings)
    shared_strings->escape_strings();
}

std::unique_ptr<ZipMember> Gridwain::_filehandle(const std::optional<std::string>& name) const {
  if (!name || name->empty()) return nullptr;
  auto index = ziphandle->findLowercase(asciiLower(std::string_view(*name).substr(1)));
  if (!index) return nullptr;
  return ziphandle->open(*index);
}

template <class Reader>
std::unique_ptr<Reader> Gridwain::_parse(const std::optional<std::string>& name) const {
  auto reader = std::make_unique<Reader>();
  if (auto member = _filehandle(name)) reader->parse(member->source());
  return reader;
}

std::optional<int> Gridwain::getSheetIdByName(const std::string& name) const {
  for (const SheetEntry& sheet : workbook->sheets)
    if (sheet.name == name) return sheet.index;
  return std::nullopt;
}

void Gridwain::convert(const OutputTarget& outfile, int sheetid, const std::optional<std::string>& sheetname) {
  if (sheetname && !sheetname->empty()) {
    auto found = getSheetIdByName(*sheetname);
    if (!found) throw XlsxException("Sheet '" + *sheetname + "' not found");
    sheetid = *found;
  }
  if (sheetid > 0)
    _convert(sheetid, outfile);
  else
    convertAll(outfile);
}

void Gridwain::convertAll(const OutputTarget& outfile) {
  const std::string* directory = std::get_if<std::string>(&outfile);
  if (directory) {
    std::error_code error;
    if (!std::filesystem::exists(*directory, error)) {
      std::filesystem::create_directories(*directory, error);
      if (error) throw OutputError("cannot create directory " + *directory + ": " + error.message());
    } else if (std::filesystem::is_regular_file(*directory, error)) {
      throw OutFileAlreadyExistsException("File " + *directory + " already exists!");
    }
  }
  SheetSelection selection(options);
  for (const SheetEntry& sheet : workbook->sheets) {
    if (!selection.admits(sheet)) continue;
    if (directory) {
      std::string file = *directory;
      if (file.empty() || file.back() != '/') file += '/';
      _convert(sheet.index, OutputTarget{file + sheetFileName(sheet.name)}, true);
      continue;
    }
    std::ostream& stream = *std::get<std::ostream*>(outfile);
    if (options.sheetdelimiter && !options.sheetdelimiter->empty()) {
      stream << *options.sheetdelimiter << ' ' << sheet.index << " - " << sheet.name << options.lineterminator;
      if (!stream) throw OutputError("cannot write to the output stream");
    }
    _convert(sheet.index, outfile);
  }
}

namespace {

// Finds and opens the part of a sheet: through its relationship when it has a usable
// one, else by the numbered names, else (sheet 1) the last worksheet part listed.
template <class Lookup>
std::optional<SheetPart> resolveSheetPart(const SheetEntry& entry, int number, const Workbook& workbook,
                                          const ContentTypes& content_types, Lookup&& lookup) {
  auto attempt = [&](const std::string& name) -> std::optional<SheetPart> {
    if (auto member = lookup(name)) return SheetPart{name, std::move(member)};
    return std::nullopt;
  };
  if (entry.relation_id) {
    const auto& rels = workbook.relationships.relationships;
    auto rel = rels.find(*entry.relation_id);
    if (rel != rels.end() && rel->second.target) {
      const std::string& target = *rel->second.target;
      std::string name = target.starts_with("/xl/") ? target
                         : target.starts_with("xl/") ? "/" + target
                                                     : "/xl/" + target;
      return attempt(name);
    }
  }
  std::string n = std::to_string(number);
  if (auto part = attempt("/xl/worksheets/sheet" + n + ".xml")) return part;
  if (auto part = attempt("/xl/worksheets/worksheet" + n + ".xml")) return part;
  if (number == 1 && content_types.types.worksheet) return attempt(*content_types.types.worksheet);
  return std::nullopt;
}

}  // namespace

void Gridwain::_convert(int sheet_index, const OutputTarget& outfile, bool inside_directory) {
  std::unique_ptr<OutputSink> sink;
  if (const auto* path = std::get_if<std::string>(&outfile))
    sink = std::make_unique<OutputSink>(*path, OutputSink::FileOptions{options.outputencoding, inside_directory});
  else
    sink = std::make_unique<OutputSink>(*std::get<std::ostream*>(outfile));

  CsvWriter writer(*sink, options.delimiter, options.quoting, options.lineterminator);

  const SheetEntry* entry = nullptr;
  for (const SheetEntry& sheet : workbook->sheets)
    if (sheet.index == sheet_index) {
      entry = &sheet;
      break;
    }
  if (!entry)
    throw XlsxValueError("Sheet with index " + std::to_string(sheet_index) + " not found or can't be handled");

  auto part = resolveSheetPart(*entry, sheet_index, *workbook, *content_types,
                               [&](const std::string& name) { return _filehandle(name); });
  if (!part) throw SheetNotFoundException("Sheet " + std::to_string(sheet_index) + " not found");

  // The sheet's parser reads the part a second time when its fast path gives up: the
  // first read takes the member already open, a later one opens it afresh.
  ByteSourceOpener openPart = [this, &part, reopen = false]() mutable {
    if (std::exchange(reopen, true)) part->member = _filehandle(part->name);
    return part->member->source();
  };
  Sheet sheet(*workbook, *shared_strings, *styles, openPart);
  // Drops the parser however the conversion ends; the member stream closes with `part`.
  struct CloseSheet {
    Sheet& sheet;
    ~CloseSheet() { sheet.close(); }
  } close_sheet{sheet};

  sheet.filesize = static_cast<std::size_t>(part->member->size());
  sheet.relationships = std::move(*_parse<Relationships>(relationshipsPartName(part->name)));
  sheet.set_dateformat(options.dateformat);
  sheet.set_timeformat(options.timeformat);
  sheet.set_floatformat(options.floatformat);
  sheet.set_skip_empty_lines(options.skip_empty_lines);
  sheet.set_skip_trailing_columns(options.skip_trailing_columns);
  sheet.set_include_hyperlinks(options.hyperlinks);
  sheet.set_merge_cells(options.merge_cells);
  sheet.set_scifloat(options.scifloat);
  sheet.set_ignore_formats(options.ignore_formats);
  if (options.escape_strings && sheet.filedata && !sheet.filedata->empty()) escapeSheetText(*sheet.filedata);
  sheet.to_csv(writer);
  sink->close();
}

}  // namespace gridwain
