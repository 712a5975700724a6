// gridwain: converts the worksheets of XLSX workbooks into CSV.
//
//   gridwain::ConverterOptions options;
//   options.delimiter = ";";
//   gridwain::Gridwain book("book.xlsx", options);
//   book.convert(std::cout);             // first sheet to a stream
//   book.convert("out.csv", 2);          // second sheet to a file
//   book.convert("sheets", 0);           // every sheet into a directory
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace gridwain {

enum class Quoting { minimal, all, nonnumeric, none };

// Every field starts at the converter's default; a caller changes only what it needs.
struct ConverterOptions {
  std::string delimiter = ",";  // exactly one character (UTF-8)
  Quoting quoting = Quoting::minimal;
  std::optional<std::string> sheetdelimiter = std::string("--------");
  std::optional<std::string> dateformat;   // strftime template, or "float"
  std::optional<std::string> timeformat;   // absent or empty keeps "%H:%M"
  std::optional<std::string> floatformat;  // printf template for one double
  bool scifloat = false;
  bool skip_empty_lines = false;
  bool skip_trailing_columns = false;
  bool escape_strings = false;
  bool no_line_breaks = false;
  bool hyperlinks = false;
  std::vector<std::string> include_sheet_pattern{"^.*$"};
  std::vector<std::string> exclude_sheet_pattern{};
  bool exclude_hidden_sheets = false;
  bool merge_cells = false;
  std::vector<std::string> ignore_formats{""};
  std::string lineterminator = "\n";
  std::string outputencoding = "utf-8";
  // Refuse an output path that is a symbolic link, and an all-sheets output directory
  // reached through one, instead of writing where the link points. Per-sheet files
  // inside the output directory are never written through a link.
  bool refuse_output_links = false;
};

// The error kinds: each carries the message shown to the user.
class XlsxException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class InvalidXlsxFileException : public XlsxException {
 public:
  using XlsxException::XlsxException;
};
class SheetNotFoundException : public XlsxException {
 public:
  using XlsxException::XlsxException;
};
class OutFileAlreadyExistsException : public XlsxException {
 public:
  using XlsxException::XlsxException;
};
class XlsxValueError : public XlsxException {
 public:
  using XlsxException::XlsxException;
};

// Other failures: not error kinds, reported by the command line as diagnostics.
class ZipError : public std::runtime_error {  // a damaged or unreadable archive member
 public:
  using std::runtime_error::runtime_error;
};
class XmlError : public std::runtime_error {  // a part that is not well-formed XML
 public:
  using std::runtime_error::runtime_error;
};
class DataError : public std::runtime_error {  // well-formed XML holding unusable values
 public:
  using std::runtime_error::runtime_error;
};
class OutputError : public std::runtime_error {  // output that cannot be opened, encoded or written
 public:
  using std::runtime_error::runtime_error;
};

// Where a conversion writes: a path the converter opens and closes, or a caller's stream.
using OutputTarget = std::variant<std::string, std::ostream*>;

// One sheet of the workbook's sheet list, in workbook order.
struct SheetInfo {
  int number;         // 1 for the first sheet
  std::string name;
  std::string state;  // "visible", "hidden" or "veryHidden" (absent in the workbook: "visible")
};

// The library's version, "MAJOR.MINOR".
const char* version();

// A converter over one workbook. Separate converters share nothing and may run on
// separate threads; one converter serves one caller at a time.
class Gridwain {
 public:
  // Reads the package's workbook-wide parts; throws InvalidXlsxFileException when the
  // input is not a readable ZIP archive.
  explicit Gridwain(const std::string& path, ConverterOptions options = {});
  // The stream must be readable and seekable and outlive the converter.
  explicit Gridwain(std::istream& stream, ConverterOptions options = {});
  ~Gridwain();
  Gridwain(Gridwain&&) noexcept;
  Gridwain& operator=(Gridwain&&) noexcept;

  // The 1-based number of the first sheet named exactly `name`.
  std::optional<int> getSheetIdByName(const std::string& name) const;

  std::vector<SheetInfo> sheets() const;

  // Converts sheet `sheetid` (0 or less: every sheet) or the sheet named `sheetname`.
  // A path output that is the input workbook itself is refused before it is touched.
  void convert(const OutputTarget& outfile, int sheetid = 1,
               const std::optional<std::string>& sheetname = std::nullopt);
  void convert(const std::string& path, int sheetid = 1) { convert(OutputTarget{path}, sheetid); }
  void convert(const char* path, int sheetid = 1) { convert(OutputTarget{std::string(path)}, sheetid); }
  void convert(std::ostream& stream, int sheetid = 1) { convert(OutputTarget{&stream}, sheetid); }

 private:
  class Converter;
  std::unique_ptr<Converter> converter_;
};

}  // namespace gridwain
