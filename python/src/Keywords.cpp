#include "Keywords.h"

#include <pybind11/stl.h>

#include <climits>
#include <optional>
#include <set>

#include "Text.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineErrors.h"
#include "cli/GridwainCommand.h"
#include "cli/OptionParser.h"

namespace gridwain::python {

namespace {

// Stands in for the workbook when only the options are parsed.
constexpr const char* kWorkbookPlaceholder = "<workbook>";

// Every option of the command line becomes a keyword, except help, version, the sheet
// choice (-a, -s, -n), which is the functions' own `sheet`, and what only the command
// does (listing sheets, reporting progress).
const std::vector<const OptionSpec*>& keywordOptions() {
  static const std::vector<const OptionSpec*> options = [] {
    static const std::set<std::string> kCommandOnly = {"all", "sheetname", "print_sheets",
                                                       "print_sheets_json", "progress"};
    std::vector<const OptionSpec*> chosen;
    for (const OptionSpec& option : gridwainCommand().options) {
      bool converts = option.kind == OptionKind::flag || option.kind == OptionKind::value ||
                      option.kind == OptionKind::list;
      if (converts && !kCommandOnly.contains(option.key)) chosen.push_back(&option);
    }
    return chosen;
  }();
  return options;
}

std::string keywordName(const OptionSpec& option) {
  std::string name = option.long_word;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

const OptionSpec* keywordOption(const std::string& name) {
  for (const OptionSpec* option : keywordOptions())
    if (keywordName(*option) == name) return option;
  return nullptr;
}

// The command line's options with a placeholder for the workbook after them, parsed by
// the command line's own rules and defaults. File names among the words are refused.
ParsedArguments parseOptionWords(std::vector<std::string> words) {
  words.insert(words.end(), {"--", kWorkbookPlaceholder});
  ParseResult parsed = OptionParser(gridwainCommand()).parse(words);
  if (parsed.action != ParseResult::Action::run)
    throw UsageError("help and version convert nothing");
  const ParsedArguments& arguments = parsed.arguments;
  if (arguments.value("infile") != kWorkbookPlaceholder || arguments.value("outfile"))
    throw UsageError("the options must not name files");
  return parsed.arguments;
}

// The command line's spelling of a real character Python passes: a shell cannot type a
// carriage return or form feed, Python can.
std::string commandLineWord(const OptionSpec& option, const std::string& name, py::handle given) {
  std::string text = utf8Text(given, name);
  if (option.key == "lineterminator") {
    if (text == "\r") return "\\r";
    if (text == "\r\n") return "\\r\\n";
  }
  if (option.key == "sheetdelimiter" && PyUnicode_GetLength(given.ptr()) == 1)
    return "x" + std::to_string(PyUnicode_ReadChar(given.ptr(), 0));
  return text;
}

ParsedArguments::Value valueArgument(const OptionSpec& option, const std::string& name,
                                     py::handle given) {
  // An option with a default always has a word; only the others may be absent.
  if (given.is_none() && option.default_words.empty()) return std::optional<std::string>();
  if (!py::isinstance<py::str>(given))
    throw py::type_error(
        name + (option.default_words.empty() ? " takes a string or None" : " takes a string"));
  return std::optional<std::string>(commandLineWord(option, name, given));
}

ParsedArguments::Value listArgument(const std::string& name, py::handle given) {
  if (py::isinstance<py::str>(given)) return std::vector<std::string>{utf8Text(given, name)};
  if (!py::isinstance<py::sequence>(given))
    throw py::type_error(name + " takes a string or a list of strings");
  std::vector<std::string> words;
  for (py::handle word : given) {
    if (!py::isinstance<py::str>(word))
      throw py::type_error(name + " takes a string or a list of strings");
    words.push_back(utf8Text(word, name));
  }
  return words;
}

ParsedArguments::Value argumentFromKeyword(const OptionSpec& option, const std::string& name,
                                           py::handle given) {
  switch (option.kind) {
    case OptionKind::flag:
      if (!PyBool_Check(given.ptr())) throw py::type_error(name + " takes True or False");
      return given.cast<bool>();
    case OptionKind::value:
      return valueArgument(option, name, given);
    case OptionKind::list:
      return listArgument(name, given);
    default:
      throw std::logic_error("not a keyword option: " + option.long_word);
  }
}

py::object keywordFromArgument(const OptionSpec& option, const ParsedArguments& arguments) {
  switch (option.kind) {
    case OptionKind::flag:
      return py::bool_(arguments.flag(option.key));
    case OptionKind::value:
      return py::cast(arguments.value(option.key));
    case OptionKind::list:
      return py::cast(arguments.list(option.key));
    default:
      throw std::logic_error("not a keyword option: " + option.long_word);
  }
}

SheetChoice sheetChoiceFromArguments(const ParsedArguments& arguments) {
  const std::optional<std::string>& name = arguments.value("sheetname");
  if (name && !name->empty()) return *name;
  return arguments.flag("all") ? 0 : arguments.integer("sheetid");
}

const ParsedArguments& defaultArguments() {
  static const ParsedArguments defaults = parseOptionWords({});
  return defaults;
}

}  // namespace

ConverterOptions optionsFromKeywords(const py::kwargs& keywords, const char* function) {
  ParsedArguments arguments = defaultArguments();
  for (auto [key, given] : keywords) {
    std::string name = key.cast<std::string>();
    const OptionSpec* option = keywordOption(name);
    if (!option)
      throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                           name + "'");
    arguments.set(option->key, argumentFromKeyword(*option, name, given));
  }
  return makeInvocation(arguments).options;
}

SheetChoice readSheetChoice(py::handle sheet) {
  if (py::isinstance<py::str>(sheet)) return utf8Text(sheet, "sheet");
  if (!py::isinstance<py::int_>(sheet) || PyBool_Check(sheet.ptr()))
    throw py::type_error("sheet takes a sheet number (0 for all sheets) or a sheet name");
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(sheet.ptr(), &overflow);
  if (overflow != 0 || number > INT_MAX || number < INT_MIN)
    throw UsageError("sheet number " + py::str(sheet).cast<std::string>() + " is out of range");
  return static_cast<int>(number);
}

int sheetNumber(const Gridwain& book, const SheetChoice& choice) {
  if (const int* number = std::get_if<int>(&choice)) return *number;
  const std::string& name = std::get<std::string>(choice);
  std::optional<int> found = book.getSheetIdByName(name);
  if (!found) throw SheetNotFoundException("Sheet '" + name + "' not found");
  return *found;
}

py::tuple parseCommandLine(const std::vector<std::string>& words) {
  ParsedArguments arguments = parseOptionWords(words);
  makeInvocation(arguments);  // refuses the values the converter would refuse
  py::dict keywords;
  for (const OptionSpec* option : keywordOptions())
    keywords[py::str(keywordName(*option))] = keywordFromArgument(*option, arguments);
  return py::make_tuple(py::cast(sheetChoiceFromArguments(arguments)), keywords);
}

py::dict keywordDefaults() {
  return parseCommandLine({})[1].cast<py::dict>();
}

}  // namespace gridwain::python
