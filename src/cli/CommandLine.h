#pragma once

#include <optional>
#include <string>

#include "options/ConversionOptions.h"
#include "options/ParsedArguments.h"

namespace gridwain {

// What one run of the command does, once its words are parsed and checked.
struct Invocation {
  std::string infile;
  std::optional<std::string> outfile;  // absent: standard output
  ConversionOptions conversion;
  enum class Listing { none, text, json };
  Listing sheetListing = Listing::none;  // list the sheets instead of converting
  bool progress = false;
};

// Throws InvalidOptionValue for the first option value the converter would refuse.
Invocation makeInvocation(const ParsedArguments& arguments);

// Converts a directory tree or one workbook, or lists a workbook's sheets. Every failure
// passes through.
void runInvocation(const Invocation& invocation);

}  // namespace gridwain
