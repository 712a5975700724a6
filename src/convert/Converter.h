#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/OutputOpener.h"
#include "convert/PackageParts.h"
#include "convert/SheetPart.h"
#include "gridwain/gridwain.h"
#include "package/ContentTypes.h"
#include "package/Workbook.h"
#include "sheet/SheetOptions.h"
#include "sheet/render/CellRenderer.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {

class OutputSink;
class RecordSink;

// What the public Gridwain hides: the workbook-wide tables, read once at construction,
// and the conversion of one sheet or all sheets to an output target.
class Gridwain::Converter {
 public:
  // `inputPath` is absent for a stream input; `inputName` names the input in messages.
  Converter(std::unique_ptr<ZipArchive> archive, const std::optional<std::string>& inputPath,
            const std::string& inputName, ConverterOptions options);

  std::optional<int> getSheetIdByName(const std::string& name) const;
  std::vector<SheetInfo> sheets(std::size_t limit = SIZE_MAX) const;
  void convert(const OutputTarget& outfile, const SheetChoice& sheet);
  void readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                   const SheetHandler& onSheet);

 private:
  void readWorkbookParts();
  void convertOne(int sheetIndex, const OutputTarget& outfile);
  void convertAll(const OutputTarget& outfile);
  // Every selected sheet into one sink, each after its delimiter line.
  void writeAllTo(OutputSink& sink);
  // Every selected sheet into a file of its own, each put in place when complete.
  void writeAllInto(OutputDirectory& directory);
  void writeDelimiterLine(OutputSink& sink, const SheetEntry& sheet) const;
  // The entry of sheet `sheetIndex`; throws XlsxValueError when the list has none.
  SheetEntry sheetEntry(int sheetIndex) const;
  // The number of the chosen sheet (0 or less: every sheet); a name that no sheet bears
  // is SheetNotFoundException.
  int sheetNumber(const SheetChoice& sheet) const;
  // Writes sheet `sheetIndex` through `sink`, which stays open for the caller.
  void convertSheet(int sheetIndex, OutputSink& sink);
  void readSheet(const SheetEntry& entry, RecordSink& records);
  void convertSheetPart(const SheetEntry& entry, RecordSink& records);
  SheetOptions sheetOptions() const;
  // For messages: the workbook's sheets, or why it has none.
  std::string sheetListCause() const;
  std::string whyNoSheets() const;
  bool isOpenDocument() const;

  ConverterOptions options;
  PackageParts parts;
  OutputOpener opener;
  ContentTypes contentTypes;
  SharedStrings sharedStrings;
  Styles styles;
  Workbook workbook;
  SheetPartResolver resolver{workbook, contentTypes, parts};
  // Built as the sheets name them, once for the workbook: codes may take megabytes.
  std::shared_ptr<NumberFormatCache> numberFormats;
};

}  // namespace gridwain
