#pragma once

#include <optional>
#include <string>

#include "cli/ParsedArguments.h"
#include "gridwain/gridwain.h"

namespace gridwain {

// What one run of the command does, once its words are parsed and checked.
struct Invocation {
  std::string infile;
  std::optional<std::string> outfile;    // absent: standard output
  int sheetid = 1;                       // 0 or less: all sheets
  std::optional<std::string> sheetname;  // present only when given and not empty
  ConverterOptions options;              // all nineteen keys set from the command line
  enum class Listing { none, text, json };
  Listing sheet_listing = Listing::none;  // list the sheets instead of converting
  bool progress = false;
};

// Normalises the delimiter, quoting, line terminator and sheet delimiter in that order;
// the first invalid one throws InvalidOptionValue.
Invocation makeInvocation(const ParsedArguments& arguments);

// Converts a directory tree or one workbook, or lists a workbook's sheets. Throws
// SheetNameNotFound when the sheet name matches no sheet; every other failure passes
// through.
void runInvocation(const Invocation& invocation);

}  // namespace gridwain
