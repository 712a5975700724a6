#include <iostream>

#include "gridwain/gridwain.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gridwain XLSXFILE [OUTFILE]\n";
    return 2;
  }
  try {
    gridwain::Gridwain book(argv[1], {});
    if (argc > 2)
      book.convert(std::string(argv[2]));
    else
      book.convert(std::cout);
  } catch (const gridwain::XlsxException& e) {
    std::cerr << e.what() << "\n\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "gridwain: " << e.what() << "\n";
    return 1;
  }
}
