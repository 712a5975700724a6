#include "cli/CommandLine.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "base/FileSystem.h"
#include "cli/DirectoryConversion.h"
#include "cli/Listings.h"
#include "cli/ProgressReport.h"

namespace gridwain {

Invocation makeInvocation(const ParsedArguments& arguments) {
  Invocation invocation;
  invocation.conversion = makeConversionOptions(arguments);
  invocation.infile = *arguments.value("infile");
  const std::optional<std::string>& outfile = arguments.value("outfile");
  // "-" means standard output, as for every other command that takes an output path.
  if (outfile && !outfile->empty() && *outfile != "-") invocation.outfile = outfile;
  if (arguments.flag("print_sheets")) invocation.sheetListing = Invocation::Listing::text;
  if (arguments.flag("print_sheets_json")) invocation.sheetListing = Invocation::Listing::json;
  invocation.progress = arguments.flag("progress");
  return invocation;
}

namespace {

void printSheets(const std::string& infile, Invocation::Listing listing) {
  if (isDirectory(infile))
    throw UsageError("the sheets can be listed only of a workbook, not of a directory");
  Gridwain workbook(infile);
  std::vector<SheetInfo> sheets = workbook.sheets();
  std::cout << (listing == Invocation::Listing::json ? formatSheetListJson(sheets)
                                                     : formatSheetList(sheets));
  // An empty list fails as converting every sheet would, saying why (an OpenDocument
  // file, no workbook part), so that no other file passes for a workbook without sheets.
  if (sheets.empty()) {
    std::ostringstream nothing;
    workbook.convert(OutputTarget{&nothing}, kAllSheets);
  }
}

// A directory walk converts every file by sheet number: a sheet name given with it would
// otherwise be dropped without a word, and another sheet converted in its place.
void warnOfSheetName(const ConversionOptions& conversion) {
  const auto* name = std::get_if<std::string>(&conversion.sheet);
  if (!name) return;
  std::string converted = conversion.sheetNumber > 0
                              ? "sheet " + std::to_string(conversion.sheetNumber)
                              : std::string("every sheet");
  std::cerr << "gridwain: the sheet name \"" << *name
            << "\" plays no part in a directory walk: " << converted
            << " of each file is converted\n";
}

}  // namespace

void runInvocation(const Invocation& invocation) {
  if (invocation.sheetListing != Invocation::Listing::none) {
    printSheets(invocation.infile, invocation.sheetListing);
    return;
  }
  ConverterOptions options = invocation.conversion.converter;
  if (invocation.progress)
    options.progress = ProgressReport(std::cerr, ::isatty(STDERR_FILENO) == 1);
  if (isDirectory(invocation.infile)) {
    warnOfSheetName(invocation.conversion);
    convertDirectory(invocation.infile, invocation.conversion.sheetNumber, invocation.outfile,
                     options);
    return;
  }
  const SheetChoice& sheet = invocation.conversion.sheet;
  OutputTarget target =
      invocation.outfile ? pathOutput(*invocation.outfile, sheet) : OutputTarget{&std::cout};
  Gridwain(invocation.infile, options).convert(target, sheet);
}

}  // namespace gridwain
