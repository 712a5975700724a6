#include "cli/CommandLine.h"

#include <unistd.h>

#include <iostream>

#include "base/FileSystem.h"
#include "cli/CommandLineErrors.h"
#include "cli/DirectoryConversion.h"
#include "cli/Listings.h"
#include "cli/OptionValues.h"
#include "cli/ProgressReport.h"
#include "cli/WorkbookInput.h"

namespace gridwain {

namespace {

ConverterOptions makeConverterOptions(const ParsedArguments& arguments) {
  ConverterOptions options;
  options.delimiter = normaliseDelimiter(*arguments.value("delimiter"));
  options.quoting = normaliseQuoting(*arguments.value("quoting"));
  options.lineterminator = normaliseLineTerminator(*arguments.value("lineterminator"));
  options.sheetdelimiter = normaliseSheetDelimiter(*arguments.value("sheetdelimiter"));
  options.dateformat = arguments.value("dateformat");
  options.timeformat = arguments.value("timeformat");
  options.floatformat = arguments.value("floatformat");
  options.scifloat = arguments.flag("scifloat");
  options.skip_empty_lines = arguments.flag("skip_empty_lines");
  options.skip_trailing_columns = arguments.flag("skip_trailing_columns");
  options.escape_strings = arguments.flag("escape_strings");
  options.no_line_breaks = arguments.flag("no_line_breaks");
  options.hyperlinks = arguments.flag("hyperlinks");
  options.include_sheet_pattern = arguments.list("include_sheet_pattern");
  options.exclude_sheet_pattern = arguments.list("exclude_sheet_pattern");
  options.exclude_hidden_sheets = arguments.flag("exclude_hidden_sheets");
  options.merge_cells = arguments.flag("merge_cells");
  // An encoding given on the command line applies to standard output too.
  if (const std::optional<std::string>& encoding = arguments.value("outputencoding")) {
    options.outputencoding = *encoding;
    options.encode_streams = true;
  }
  options.ignore_formats = arguments.list("ignore_formats");
  return options;
}

}  // namespace

Invocation makeInvocation(const ParsedArguments& arguments) {
  Invocation invocation;
  invocation.options = makeConverterOptions(arguments);
  invocation.infile = *arguments.value("infile");
  const std::optional<std::string>& outfile = arguments.value("outfile");
  if (outfile && !outfile->empty()) invocation.outfile = outfile;
  invocation.sheetid = arguments.flag("all") ? 0 : arguments.integer("sheetid");
  const std::optional<std::string>& sheetname = arguments.value("sheetname");
  if (sheetname && !sheetname->empty()) invocation.sheetname = sheetname;
  if (arguments.flag("print_sheets")) invocation.sheet_listing = Invocation::Listing::text;
  if (arguments.flag("print_sheets_json")) invocation.sheet_listing = Invocation::Listing::json;
  invocation.progress = arguments.flag("progress");
  return invocation;
}

namespace {

void printSheets(const std::string& infile, Invocation::Listing listing) {
  if (isDirectory(infile))
    throw UsageError("the sheets can be listed only of a workbook, not of a directory");
  WorkbookInput input(infile, {});
  std::vector<SheetInfo> sheets = input.book().sheets();
  std::cout << (listing == Invocation::Listing::json ? formatSheetListJson(sheets)
                                                     : formatSheetList(sheets));
}

}  // namespace

void runInvocation(const Invocation& invocation) {
  if (invocation.sheet_listing != Invocation::Listing::none) {
    printSheets(invocation.infile, invocation.sheet_listing);
    return;
  }
  ConverterOptions options = invocation.options;
  if (invocation.progress)
    options.progress = ProgressReport(std::cerr, ::isatty(STDERR_FILENO) == 1);
  if (isDirectory(invocation.infile)) {
    convertDirectory(invocation.infile, invocation.sheetid, invocation.outfile, options);
    return;
  }
  WorkbookInput input(invocation.infile, options);
  Gridwain& book = input.book();
  int sheetid = invocation.sheetid;
  if (invocation.sheetname) {
    try {
      sheetid = book.sheetNumber(*invocation.sheetname);
    } catch (const XlsxException& error) {
      throw SheetNameNotFound(error.what(), error.detail());  // shown with one line break
    }
  }
  OutputTarget target =
      invocation.outfile ? pathOutput(*invocation.outfile, sheetid) : OutputTarget{&std::cout};
  book.convert(target, sheetid);
}

}  // namespace gridwain
