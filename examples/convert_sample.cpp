// Lists a workbook's sheets, then writes each visible one to standard output as CSV,
// the library's way of doing what `gridwain -a --exclude_hidden_sheets` does.
//
//   example_convert_sample examples/sample.xlsx
#include <iostream>

#include "gridwain/gridwain.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: example_convert_sample WORKBOOK\n";
    return 2;
  }
  gridwain::ConverterOptions options;
  options.delimiter = ";";
  options.skip_empty_lines = true;
  try {
    gridwain::Gridwain book(argv[1], options);
    for (const gridwain::SheetInfo& sheet : book.sheets()) {
      std::cout << "# " << sheet.number << ' ' << sheet.name << " (" << sheet.state << ")\n";
      if (sheet.state == "visible") book.convert(std::cout, sheet.number);
    }
  } catch (const gridwain::Error& error) {  // every failure of the library, with its context
    std::cerr << "example_convert_sample: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
