// libFuzzer entry: any bytes as a worksheet part, streamed straight into the sheet reader
// (no archive, whose checksums would stop most mutations). The first byte picks options.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "package/Workbook.h"
#include "sheet/Sheet.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace {

struct Tables {
  gridwain::Workbook workbook;
  gridwain::SharedStrings strings;
  gridwain::Styles styles;
  Tables() {
    strings.add("shared\nstring");
    strings.add("second");
    styles.numFmts[164] = "yyyy-mm-dd";
    for (std::optional<long> id :
         {std::optional<long>(), std::optional<long>(14), std::optional<long>(164),
          std::optional<long>(10), std::optional<long>(20)})
      styles.cellXfs.push_back(id);
  }
};

// Converts `xml` with the options `choice` picks: the output's digest, or 0 when the sheet
// was refused.
std::uint64_t convert(const std::string& xml, std::uint8_t choice) {
  static const Tables tables;
  std::uint64_t digest = 0;
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::fuzz::BoundedOutput text(gridwain::fuzz::kOutputLimit);
    gridwain::OutputSink sink(text);
    gridwain::CsvWriter writer(sink, ",", gridwain::Quoting::minimal, "\n");
    gridwain::Sheet sheet(tables.workbook, tables.strings, tables.styles,
                          [&] { return gridwain::textSource(xml); });
    sheet.set_skip_empty_lines(choice & 1);
    sheet.set_skip_trailing_columns(choice & 2);
    sheet.set_include_hyperlinks(choice & 4);
    sheet.set_merge_cells(choice & 8);
    sheet.set_scifloat(choice & 16);
    if (choice & 32) sheet.set_dateformat(std::string("%Y/%m/%d"));
    sheet.set_escape_strings(choice & 64);
    sheet.to_csv(writer);
    sink.close();
    digest = text.digest() | 1;
  });
  return digest;
}

}  // namespace

// Every input is converted twice: as it is, and after a leading comment that leaves the
// whole part to expat. The fast scanner and the cell reader must change nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string xml = gridwain::fuzz::bytesOf(data + 1, size - 1);
  if (xml.find("<?") != std::string::npos || xml.starts_with("\xEF\xBB\xBF")) {
    convert(xml, choice);  // a declaration or byte order mark must stay first
    return 0;
  }
  if (convert(xml, choice) != convert("<!---->" + xml, choice)) __builtin_trap();
  return 0;
}
