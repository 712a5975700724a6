#pragma once

#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "options/CommandTable.h"
#include "options/ParsedArguments.h"

namespace gridwain {

// What parsed options ask of a conversion: how to convert, and which sheets.
struct ConversionOptions {
  ConverterOptions converter;  // all nineteen keys set
  SheetChoice sheet = 1;       // -n when given and not empty, else -a or -s
  int sheetNumber = 1;         // -a or -s alone: a directory walk takes no sheet name
};

// Normalises the delimiter, quoting, line terminator and sheet delimiter in that order;
// the first invalid one throws InvalidOptionValue.
ConversionOptions makeConversionOptions(const ParsedArguments& arguments);

// The options that configure a conversion and so become the keywords of a library front
// end: all but help, version, the encoding list, the sheet choice (-a, -s, -n) and what
// only the command does (listing sheets, reporting progress).
const std::vector<const OptionSpec*>& conversionOptions();

// Option words alone, without paths, parsed by the command's rules and defaults. A path
// among them, help or version throws UsageError.
ParsedArguments parseOptionWords(const std::vector<std::string>& words);

}  // namespace gridwain
