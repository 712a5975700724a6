#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "package/ContentTypes.h"
#include "package/Workbook.h"
#include "package/ZipArchive.h"
#include "sheet/SheetOptions.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {

class OutputSink;
class RecordSink;
class Sheet;

// What the public Gridwain hides: the workbook-wide tables, read once at construction,
// and the conversion of one sheet or all sheets to an output target.
class Gridwain::Converter {
 public:
  Converter(std::unique_ptr<ZipArchive> archive, std::optional<std::string> input_path,
            ConverterOptions options);

  std::optional<int> getSheetIdByName(const std::string& name) const;
  std::vector<SheetInfo> sheets() const;
  void convert(const OutputTarget& outfile, const SheetChoice& sheet);
  void readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                   const SheetHandler& onSheet);

 private:
  void readWorkbookParts();
  // The number of the chosen sheet (0 or less: every sheet); a name that no sheet bears
  // is SheetNotFoundException.
  int sheetNumber(const SheetChoice& sheet) const;
  void convertAll(const OutputTarget& outfile);
  void _convert(int sheet_index, const OutputTarget& outfile);
  // Writes sheet `sheet_index` through `sink`, which stays open for the caller.
  void convertSheet(int sheet_index, OutputSink& sink);
  // The entry of sheet `sheet_index`; throws XlsxValueError when the list has none.
  SheetEntry sheetEntry(int sheet_index) const;
  void readSheet(const SheetEntry& entry, RecordSink& records);
  void convertSheetPart(const SheetEntry& entry, RecordSink& records);
  SheetOptions sheetOptions() const;
  std::unique_ptr<OutputSink> openOutput(const std::string& path) const;
  // Creates the file `name` inside the open output directory `directory`.
  std::unique_ptr<OutputSink> openSheetFile(int directory, const std::string& name,
                                            const std::string& shown) const;
  std::unique_ptr<OutputSink> openStreamOutput(std::ostream& stream) const;
  std::unique_ptr<ZipMember> _filehandle(const std::optional<std::string>& name) const;
  // Opens the part `name` for reading from its start, as often as called: the first time
  // `member`, already open, and afterwards a fresh one in its place.
  ByteSourceOpener reopenable(std::unique_ptr<ZipMember>& member, const std::string& name) const;
  template <class Reader>
  Reader _parse(const std::optional<std::string>& name) const;
  // Runs `action`, naming the part and the workbook in its XmlError or DataError, and
  // turning an exhausted memory into a DataError that names them.
  template <class Action>
  void inPart(const std::string& name, Action&& action) const;

  ConverterOptions options;
  std::unique_ptr<ZipArchive> ziphandle;
  std::optional<std::string> input_path;  // absent for a stream input
  ContentTypes content_types;
  SharedStrings shared_strings;
  Styles styles;
  Workbook workbook;
};

}  // namespace gridwain
