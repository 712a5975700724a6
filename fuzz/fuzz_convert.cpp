// libFuzzer entry: any bytes as a workbook, converted in full with a few option sets.
// Every failure must surface as one of the library's typed exceptions; a crash, a
// sanitizer report, a leak or an exception of another type is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "gridwain/gridwain.h"

namespace {

std::vector<gridwain::ConverterOptions> optionSets() {
  std::vector<gridwain::ConverterOptions> sets(4);

  sets[1].merge_cells = true;
  sets[1].hyperlinks = true;
  sets[1].escape_strings = true;

  sets[2].skip_empty_lines = true;
  sets[2].skip_trailing_columns = true;
  sets[2].quoting = gridwain::Quoting::nonnumeric;
  sets[2].dateformat = "%Y/%m/%d %H:%M:%S";
  sets[2].timeformat = "%H.%M.%S";
  sets[2].floatformat = "%.4f";
  sets[2].exclude_hidden_sheets = true;

  sets[3].no_line_breaks = true;
  sets[3].scifloat = true;
  sets[3].quoting = gridwain::Quoting::all;
  sets[3].delimiter = ";";
  sets[3].lineterminator = "\r\n";
  sets[3].ignore_formats = {"date", "float"};
  return sets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<gridwain::ConverterOptions> sets = optionSets();
  const std::string bytes = gridwain::fuzz::bytesOf(data, size);
  for (const gridwain::ConverterOptions& options : sets) {
    gridwain::fuzz::refusedCleanly([&] {
      std::istringstream input(bytes);
      gridwain::Gridwain book(input, options);
      gridwain::fuzz::BoundedOutput output(gridwain::fuzz::kOutputLimit);
      book.convert(output, 0);  // every sheet, with the sheet delimiter lines
    });
  }
  return 0;
}
