#include "options/GridwainCommand.h"

#include "gridwain/gridwain.h"

namespace gridwain {

const CommandTable& gridwainCommand() {
  using enum OptionKind;
  // clang-format off
  static const CommandTable command{
      .program = "gridwain",
      .description = "convert the sheets of xlsx workbooks to csv",
      .details = {
          "xlsxfile is a workbook, - to read the workbook from standard input, or a directory: "
          "every file below it is converted to a csv file beside it, or into outfile when "
          "that is an existing directory.",
          "outfile is a file, or with -a a directory of one csv file per sheet; - or none "
          "writes to standard output.",
      },
      .version = gridwain::version(),
      .positionals = {
          {"infile", "xlsxfile", true, "xlsx file path"},
          {"outfile", "outfile", false, "output csv file path"},
      },
      // short word, long word, key, kind, default words, value name, help
      .options = {
          {'h', "help", "help", help, {}, "", "show this help message and exit"},
          {'v', "version", "version", version, {}, "", "show the version number and exit"},
          {'a', "all", "all", flag, {}, "", "export all sheets"},
          // No default words: standard output is encoded only when -c is given.
          {'c', "outputencoding", "outputencoding", value, {}, "ENCODING",
           "encoding of the output csv file (default: 'utf-8')",
           {},
           "the names that --print-encodings lists, and any other name iconv knows"},
          {'d', "delimiter", "delimiter", value, {","}, "DELIMITER",
           "delimiter - columns delimiter in csv, 'tab' or 'x09' for a tab (default: comma ',')",
           {},
           "any one character; 'tab' or '\\t' for a tab; 'comma'; 'x' and a character's decimal "
           "code ('x59' is ';')"},
          {'\0', "hyperlinks", "hyperlinks", flag, {}, "", "include hyperlinks"},
          {'e', "escape", "escape_strings", flag, {}, "", "Escape \\r\\n\\t characters"},
          {'\0', "no-line-breaks", "no_line_breaks", flag, {}, "", "Replace \\r\\n\\t with space"},
          {'E', "exclude_sheet_pattern", "exclude_sheet_pattern", list, {""}, "PATTERN",
           "exclude sheets named matching given pattern, only effects when -a option is enabled."},
          {'f', "dateformat", "dateformat", value, {}, "FORMAT", "override date/time format (ex. %Y/%m/%d)"},
          {'t', "timeformat", "timeformat", value, {}, "FORMAT", "override time format (ex. %H/%M/%S)"},
          {'\0', "floatformat", "floatformat", value, {}, "FORMAT", "override float format (ex. %.15f)"},
          {'\0', "sci-float", "scifloat", flag, {}, "", "force scientific notation to float"},
          {'I', "include_sheet_pattern", "include_sheet_pattern", list, {"^.*$"}, "PATTERN",
           "only include sheets named matching given pattern, only effects when -a option is enabled."},
          {'\0', "exclude_hidden_sheets", "exclude_hidden_sheets", flag, {}, "",
           "Exclude hidden sheets from the output, only effects when -a option is enabled."},
          {'\0', "ignore-formats", "ignore_formats", list, {""}, "TYPE", "Ignores format for specific data types.",
           {"string", "boolean", "float", "percentage", "date", "time"}},
          {'l', "lineterminator", "lineterminator", value, {"\n"}, "TERMINATOR",
           "line terminator - lines terminator in csv, '\\n' '\\r\\n' or '\\r' (default: \\n)",
           {"\\n", "\\r\\n", "\\r"}},
          {'m', "merge-cells", "merge_cells", flag, {}, "", "merge cells"},
          {'n', "sheetname", "sheetname", value, {}, "NAME", "sheet name to convert"},
          {'i', "ignoreempty", "skip_empty_lines", flag, {}, "", "skip empty lines"},
          {'\0', "skipemptycolumns", "skip_trailing_columns", flag, {}, "", "skip trailing empty columns"},
          {'p', "sheetdelimiter", "sheetdelimiter", value, {"--------"}, "DELIMITER",
           "sheet delimiter used to separate sheets, pass '' if you do not need delimiter, or 'x07' or '\\f' "
           "for form feed (default: '--------')",
           {},
           "'--------'; '' for no delimiter lines; '\\f' for a form feed; 'x' and a character's "
           "decimal code ('x12' is a form feed)"},
          {'q', "quoting", "quoting", value, {"minimal"}, "MODE",
           "quoting - fields quoting in csv, 'none' 'minimal' 'nonnumeric' or 'all' (default: minimal)",
           {"none", "minimal", "nonnumeric", "all"}},
          {'s', "sheet", "sheetid", integer, {"1"}, "NUMBER", "sheet number to convert"},
          // Added long options start with "pr", which abbreviated no earlier option.
          {'\0', "print-sheets", "print_sheets", flag, {}, "",
           "list the sheets of the workbook, one a line: number, name, state (visible, hidden or veryHidden)"},
          {'\0', "print-sheets-json", "print_sheets_json", flag, {}, "",
           "list the sheets of the workbook as a JSON array of {number, name, state}"},
          {'\0', "print-encodings", "print_encodings", encodings, {}, "",
           "list the names that -c accepts and exit"},
          {'\0', "progress", "progress", flag, {}, "",
           "report the rows and megabytes converted, and the rate, on standard error"},
      },
      .examples = {
          {"gridwain book.xlsx book.csv", "write the first sheet of book.xlsx to book.csv"},
          {"gridwain -a -d ';' book.xlsx sheets", "write every sheet, separated by ';', into the directory sheets"},
          {"gridwain -n Totals book.xlsx | head", "show the start of the sheet named Totals"},
          {"gridwain -a book.xlsx -", "write every sheet to standard output, each after a delimiter line"},
          {"mkdir -p csv && gridwain -d tab workbooks csv",
           "tab-separated csv of every file below workbooks, in the directory csv"},
          {"curl -s URL | gridwain -c utf-8-sig - book.csv",
           "read the workbook from standard input; write UTF-8 with a byte-order mark"},
      },
  };
  // clang-format on
  return command;
}

}  // namespace gridwain
