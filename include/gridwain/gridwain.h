// gridwain: converts the worksheets of XLSX workbooks into CSV.
//
//   gridwain::ConverterOptions options;
//   options.delimiter = ";";
//   gridwain::Gridwain book("book.xlsx", options);
//   book.convert(std::cout);             // first sheet to a stream
//   book.convert(gridwain::FileOutput{"out.csv"}, 2);        // second sheet to a file
//   book.convert(gridwain::DirectoryOutput{"sheets"}, 0);    // every sheet into a directory
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gridwain/errors.h"
#include "gridwain/options.h"

namespace gridwain {

// Which sheets one conversion writes: the sheet numbered from 1, every sheet (0 or less,
// such as kAllSheets), or the first sheet in the workbook's list named exactly so.
using SheetChoice = std::variant<int, std::string>;
inline constexpr int kAllSheets = 0;

// Where a conversion writes. A file output appears only complete: it is written under a
// temporary name beside it and renamed into place when its last sheet is done.
struct FileOutput {
  std::string path;  // every sheet asked for, the delimiter lines between them as on a stream
};
struct DirectoryOutput {
  std::string path;  // one file per sheet, named after the sheet; created when missing
};
using OutputTarget = std::variant<FileOutput, DirectoryOutput, std::ostream*>;

// A path as the command line takes it: a directory when every sheet is asked for, else a
// file.
inline OutputTarget pathOutput(const std::string& path, const SheetChoice& sheet) {
  const int* number = std::get_if<int>(&sheet);
  if (number && *number <= 0) return DirectoryOutput{path};
  return FileOutput{path};
}

// One sheet of the workbook's sheet list, in workbook order.
struct SheetInfo {
  int number;  // 1 for the first sheet
  std::string name;
  std::string state;  // "visible", "hidden" or "veryHidden" (absent in the workbook: "visible")
};

// One record of a sheet: exactly the fields its CSV record would hold, before quoting,
// delimiters and encoding. The views are valid during the call only.
using RecordHandler = std::function<void(const std::vector<std::string_view>& fields)>;
// Told of each sheet before its records, when every sheet is read.
using SheetHandler = std::function<void(const SheetInfo& sheet)>;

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
  // input is not a readable ZIP archive. An input without random access ("-" for standard
  // input, a pipe, a FIFO) is first copied whole, and InputError says when it cannot be.
  explicit Gridwain(const std::string& path, ConverterOptions options = {});
  // The stream must be readable and seekable and outlive the converter. Messages name
  // the input `inputName`.
  explicit Gridwain(std::istream& stream, ConverterOptions options = {},
                    std::string inputName = "<stream>");
  ~Gridwain();
  Gridwain(Gridwain&&) noexcept;
  Gridwain& operator=(Gridwain&&) noexcept;

  // The 1-based number of the first sheet named exactly `name`.
  std::optional<int> getSheetIdByName(const std::string& name) const;

  std::vector<SheetInfo> sheets() const;

  // Converts the chosen sheets; a name that no sheet bears is SheetNotFoundException,
  // before anything is opened. An output that is the input workbook itself is refused
  // before it is touched.
  void convert(const OutputTarget& outfile, const SheetChoice& sheet);
  // Converts sheet `sheetid` (0 or less: every sheet), or the sheet named `sheetname` when
  // that is given and not empty.
  void convert(const OutputTarget& outfile, int sheetid = 1,
               const std::optional<std::string>& sheetname = std::nullopt);
  // A path, as the command line takes it (see pathOutput).
  void convert(const std::string& path, int sheetid = 1) {
    convert(pathOutput(path, sheetid), sheetid);
  }
  void convert(const char* path, int sheetid = 1) { convert(std::string(path), sheetid); }
  void convert(std::ostream& stream, int sheetid = 1) { convert(OutputTarget{&stream}, sheetid); }

  // Reads the chosen sheet record by record, with no CSV text in between: the CSV writer
  // is one client of these records. For every sheet, those the sheet options select, each
  // announced to `onSheet` first. A failure of `onRecord` ends the reading.
  void readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                   const SheetHandler& onSheet = {});

 private:
  class Converter;
  std::string inputName_;  // as messages name the input
  std::unique_ptr<Converter> converter_;
};

}  // namespace gridwain
