/*
 * Turns parsed command-line arguments into the settings of a conversion, and lets option words
 * without paths go through the same parser. parseOptionWords() yields arguments that
 * makeConversionOptions() can take, which fills the converter's settings first and then the sheet
 * choice. conversionOptions() instead picks entries from the command's table, so the options stay
 * defined in one place.
 */
#include "options/ConversionOptions.h"

#include <set>

#include "options/GridwainCommand.h"
#include "options/OptionParser.h"
#include "options/OptionValues.h"

namespace gridwain {

namespace {

ConverterOptions makeConverterOptions(const ParsedArguments& arguments) {
  ConverterOptions options;
  // These four values are dereferenced untested, so the arguments must hold each of them, either
  // given or from the option's default words.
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
  // An encoding given among the options applies to standard output too.
  if (const std::optional<std::string>& encoding = arguments.value("outputencoding")) {
    options.outputencoding = *encoding;
    options.encode_streams = true;
  }
  options.ignore_formats = arguments.list("ignore_formats");
  return options;
}

}  // namespace

ConversionOptions makeConversionOptions(const ParsedArguments& arguments) {
  ConversionOptions options;
  options.converter = makeConverterOptions(arguments);
  // The number is settled without regard to the name: sheetid 3 with sheetname "Data" gives
  // sheetNumber 3 and sheet "Data", while an empty name gives 3 for both. The flag "all" overrides
  // sheetid but not a name.
  options.sheetNumber = arguments.flag("all") ? kAllSheets : arguments.integer("sheetid");
  const std::optional<std::string>& name = arguments.value("sheetname");
  if (name && !name->empty())
    options.sheet = *name;
  else
    options.sheet = options.sheetNumber;
  return options;
}

const std::vector<const OptionSpec*>& conversionOptions() {
  static const std::vector<const OptionSpec*> options = [] {
    static const std::set<std::string> kNotConverting = {
        "all", "sheetid", "sheetname", "print_sheets", "print_sheets_json", "progress"};
    std::vector<const OptionSpec*> chosen;
    for (const OptionSpec& option : gridwainCommand().options) {
      // A new flag, value or list option is therefore chosen unless its key joins the set above;
      // an integer option is left out whatever its key. The pointers lead into the command's
      // table, which must outlive this list.
      bool valued = option.kind == OptionKind::flag || option.kind == OptionKind::value ||
                    option.kind == OptionKind::list;
      if (valued && !kNotConverting.contains(option.key)) chosen.push_back(&option);
    }
    return chosen;
  }();
  return options;
}

ParsedArguments parseOptionWords(const std::vector<std::string>& words) {
  // A copy, so that clearing the positionals leaves the command's own table as it was.
  CommandTable command = gridwainCommand();
  command.positionals.clear();
  ParseResult parsed = OptionParser(std::move(command)).parse(words);
  if (parsed.action != ParseResult::Action::run)
    throw UsageError("help, version and the encoding list convert nothing");
  return parsed.arguments;
}

}  // namespace gridwain
