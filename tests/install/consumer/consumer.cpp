// Lists the sheets of a workbook and converts its first sheet, through the installed library.
#include <gridwain/gridwain.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    gridwain::Gridwain book(argv[1]);
    for (const gridwain::SheetInfo& sheet : book.sheets())
      std::cout << sheet.number << ' ' << sheet.name << '\n';
    book.convert(std::cout);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
