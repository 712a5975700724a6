// gridwain: converts the worksheets of XLSX workbooks into CSV.
//
//   gridwain::ConverterOptions options;
//   options.delimiter = ";";
//   gridwain::Gridwain book("book.xlsx", options);
//   book.convert(std::cout);             // first sheet to a stream
//   book.convert(gridwain::FileOutput{"out.csv"}, 2);        // second sheet to a file
//   book.convert(gridwain::DirectoryOutput{"sheets"}, 0);    // every sheet into a directory
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace gridwain {

enum class Quoting { minimal, all, nonnumeric, none };

// What one run must not write over, and what it has written: shared by the converters of
// a run over many workbooks, so that no output replaces an input or an earlier output.
class OutputLedger;
// A ledger for a run that converts each of `inputs` (paths): no output may replace one.
std::shared_ptr<OutputLedger> makeOutputLedger(const std::vector<std::string>& inputs);

// How far the conversion of one sheet has come. Each sheet is reported first with no
// rows, then now and then, then once finished.
struct ConversionProgress {
  int sheet;            // the sheet's number
  std::uint64_t rows;   // records of the sheet written, empty ones included
  std::uint64_t bytes;  // bytes of CSV text (before encoding) given to the output so far
  bool finished;        // the sheet's last report
};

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
  std::string outputencoding =
      "utf-8";  // see outputEncodings(); "utf-8-sig" adds a byte-order mark
  // A stream output is written in UTF-8 whatever `outputencoding` says, unless this is on
  // (the command line turns it on when -c is given, so that -c also encodes standard output).
  bool encode_streams = false;
  // Called now and then during each sheet's conversion, and once when it ends.
  std::function<void(const ConversionProgress&)> progress;
  // Refuse an output directory reached through a symbolic link instead of writing where
  // the link points. An output file is never written through a link, wherever it lies.
  bool refuse_output_links = false;
  // Shared by the converters of one run (see OutputLedger); absent for a lone conversion.
  std::shared_ptr<OutputLedger> ledger;
};

// Where an other failure happened, as far as the code it passed through knew; empty
// fields (and a line of 0) are unknown.
struct FailureContext {
  std::string workbook{};  // the input path, or "<stream>"
  std::string part{};      // the package part, such as xl/worksheets/sheet2.xml
  std::string sheet{};     // the sheet's name
  std::string cell{};      // a cell reference, such as B7
  unsigned long line = 0;  // a position in the part
  unsigned long column = 0;
  std::string unwritten{};  // a file output the failure kept from being written
};

// The error kinds: each carries the message shown to the user, which stays as it is, and
// may carry a cause and the context it arose in, which the command shows on a second line.
class XlsxException : public std::runtime_error {
 public:
  explicit XlsxException(const std::string& message, std::string cause = {});
  // Why, in words a user can act on ("no such file", the workbook's sheets); may be empty.
  const std::string& cause() const noexcept { return cause_; }
  const FailureContext& context() const noexcept { return context_; }
  // Fills in the fields of the context that are still unknown.
  void addContext(const FailureContext& outer);
  // The context and the cause in one line, such as "book.xlsx: no such file"; empty when
  // neither is known.
  std::string detail() const;

 private:
  std::string cause_;
  FailureContext context_;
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

// The base of the other failures, which are not error kinds: a message, and the context
// that the converter adds as the failure passes. what() joins them in one line,
// "book.xlsx: xl/worksheets/sheet2.xml: line 2, column 27: not well-formed (invalid token)".
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, FailureContext context = {});
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const FailureContext& context() const noexcept { return context_; }
  // Fills in the fields that are still unknown.
  void addContext(const FailureContext& outer);

 private:
  std::string message_;
  FailureContext context_;
  std::string text_;
};

class ZipError : public Failure {  // a damaged or unreadable archive member
 public:
  using Failure::Failure;
};
class XmlError : public Failure {  // a part that is not well-formed XML
 public:
  using Failure::Failure;
};
class DataError : public Failure {  // well-formed XML holding unusable values
 public:
  using Failure::Failure;
};
class OutputError : public Failure {  // output that cannot be opened, encoded or written
 public:
  using Failure::Failure;
};

// Where a conversion writes. A file output appears only complete: it is written under a
// temporary name beside it and renamed into place when its last sheet is done.
struct FileOutput {
  std::string path;  // every sheet asked for, the delimiter lines between them as on a stream
};
struct DirectoryOutput {
  std::string path;  // one file per sheet, named after the sheet; created when missing
};
using OutputTarget = std::variant<FileOutput, DirectoryOutput, std::ostream*>;

// A path as the command line takes it: a file for one sheet (`sheetid` above 0), a
// directory for every sheet.
inline OutputTarget pathOutput(const std::string& path, int sheetid) {
  if (sheetid > 0) return FileOutput{path};
  return DirectoryOutput{path};
}

// One sheet of the workbook's sheet list, in workbook order.
struct SheetInfo {
  int number;  // 1 for the first sheet
  std::string name;
  std::string state;  // "visible", "hidden" or "veryHidden" (absent in the workbook: "visible")
};

// The library's version, "MAJOR.MINOR".
const char* version();

// An output encoding: the name it is listed by and the other names it is accepted by.
// Names match without regard to letter case, with "_", "-" and " " alike; a name not
// listed is passed on to the C library's iconv, which knows many more.
struct EncodingInfo {
  std::string name;
  std::vector<std::string> aliases;
};
std::vector<EncodingInfo> outputEncodings();

// A converter over one workbook. Separate converters share nothing and may run on
// separate threads; one converter serves one caller at a time.
class Gridwain {
 public:
  // Reads the package's workbook-wide parts; throws InvalidXlsxFileException when the
  // input is not a readable ZIP archive.
  explicit Gridwain(const std::string& path, ConverterOptions options = {});
  // The stream must be readable and seekable and outlive the converter. Messages name
  // the input `input_name`.
  explicit Gridwain(std::istream& stream, ConverterOptions options = {},
                    std::string input_name = "<stream>");
  ~Gridwain();
  Gridwain(Gridwain&&) noexcept;
  Gridwain& operator=(Gridwain&&) noexcept;

  // The 1-based number of the first sheet named exactly `name`.
  std::optional<int> getSheetIdByName(const std::string& name) const;
  // The same, or XlsxException "Sheet '...' not found" whose cause lists the sheets.
  int sheetNumber(const std::string& name) const;

  std::vector<SheetInfo> sheets() const;

  // Converts sheet `sheetid` (0 or less: every sheet) or the sheet named `sheetname`.
  // An output that is the input workbook itself is refused before it is touched.
  void convert(const OutputTarget& outfile, int sheetid = 1,
               const std::optional<std::string>& sheetname = std::nullopt);
  // A path, as the command line takes it (see pathOutput).
  void convert(const std::string& path, int sheetid = 1) {
    convert(pathOutput(path, sheetid), sheetid);
  }
  void convert(const char* path, int sheetid = 1) { convert(std::string(path), sheetid); }
  void convert(std::ostream& stream, int sheetid = 1) { convert(OutputTarget{&stream}, sheetid); }

 private:
  class Converter;
  std::string input_name_;  // as messages name the input
  std::unique_ptr<Converter> converter_;
};

}  // namespace gridwain
