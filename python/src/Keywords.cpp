/*
 * Translates between Python keywords and the command line's options, so that both go through the
 * same table and the same checks. Going in, optionsFromKeywords() lays each keyword over the
 * default arguments and lets makeConversionOptions() build the converter's options. Going out,
 * parseCommandLine() parses words and returns the sheet with one keyword per conversion option.
 * The sheet travels apart from the keywords, through readSheetChoice().
 */
#include "Keywords.h"

#include <pybind11/stl.h>

#include <climits>
#include <optional>

#include "Text.h"
#include "options/ConversionOptions.h"

namespace gridwain::python {

namespace {

// Dashes cannot stand in a Python keyword, so a long word such as a-b becomes a_b.
std::string keywordName(const OptionSpec& option) {
  std::string name = option.longWord;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

const OptionSpec* keywordOption(const std::string& name) {
  for (const OptionSpec* option : conversionOptions())
    if (keywordName(*option) == name) return option;
  return nullptr;
}

// The command line's spelling of a real character Python passes: a shell cannot type a
// carriage return or form feed, Python can.
std::string commandLineWord(const OptionSpec& option, const std::string& name, py::handle given) {
  std::string text = utf8Text(given, name);
  // The character becomes its typed escape: a real carriage return turns into a backslash and an
  // r. Other strings, a lone newline among them, pass unchanged.
  if (option.key == "lineterminator") {
    if (text == "\r") return "\\r";
    if (text == "\r\n") return "\\r\\n";
  }
  // One character is sent as x and its decimal code point: a tab becomes x9 and a form feed x12.
  // Longer strings pass as they are, so escapes the command line knows still work.
  if (option.key == "sheetdelimiter" && PyUnicode_GetLength(given.ptr()) == 1)
    return "x" + std::to_string(PyUnicode_ReadChar(given.ptr(), 0));
  return text;
}

ParsedArguments::Value valueArgument(const OptionSpec& option, const std::string& name,
                                     py::handle given) {
  // An option with a default always has a word; only the others may be absent.
  if (given.is_none() && option.defaultWords.empty()) return std::optional<std::string>();
  // None also ends up here when the option has a default, and is refused with the shorter message.
  if (!py::isinstance<py::str>(given))
    throw py::type_error(
        name + (option.defaultWords.empty() ? " takes a string or None" : " takes a string"));
  return std::optional<std::string>(commandLineWord(option, name, given));
}

ParsedArguments::Value listArgument(const std::string& name, py::handle given) {
  // Tested before the sequence check, because a str is a sequence too: "ab" must become one word,
  // not "a" and "b".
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
      // Only real bools pass; 1, 0 and None raise a TypeError instead of being judged by truth
      // value.
      if (!PyBool_Check(given.ptr())) throw py::type_error(name + " takes True or False");
      return given.cast<bool>();
    case OptionKind::value:
      return valueArgument(option, name, given);
    case OptionKind::list:
      return listArgument(name, given);
    default:
      throw std::logic_error("not a keyword option: " + option.longWord);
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
      throw std::logic_error("not a keyword option: " + option.longWord);
  }
}

const ParsedArguments& defaultArguments() {
  // Parsed once, at the first call, and shared from then on; callers that change arguments work on
  // a copy.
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
    // Stored under the option's key, which is what the parser uses, not under the keyword's name.
    arguments.set(option->key, argumentFromKeyword(*option, name, given));
  }
  // Built after the loop, so the options are checked together and the order of the keywords does
  // not matter.
  return makeConversionOptions(arguments).converter;
}

SheetChoice readSheetChoice(py::handle sheet) {
  if (py::isinstance<py::str>(sheet)) return utf8Text(sheet, "sheet");
  // bool is a subclass of int in Python, so without the second test True would pick sheet 1.
  if (!py::isinstance<py::int_>(sheet) || PyBool_Check(sheet.ptr()))
    throw py::type_error("sheet takes a sheet number (0 for all sheets) or a sheet name");
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(sheet.ptr(), &overflow);
  // Beyond long long the call returns -1, a valid int, and only `overflow` tells: 2**64 is caught
  // that way, 2**31 by the INT_MAX test.
  if (overflow != 0 || number > INT_MAX || number < INT_MIN)
    throw UsageError("sheet number " + py::str(sheet).cast<std::string>() + " is out of range");
  return static_cast<int>(number);
}

py::tuple parseCommandLine(const std::vector<std::string>& words) {
  ParsedArguments arguments = parseOptionWords(words);
  // What only the command does would be dropped from the conversion without a word.
  static constexpr std::pair<const char*, const char*> kCommandOnly[] = {
      {"print_sheets", "--print-sheets"},
      {"print_sheets_json", "--print-sheets-json"},
      {"progress", "--progress"}};
  for (auto [key, word] : kCommandOnly)
    if (arguments.flag(key))
      throw UsageError(std::string(word) + " is an option of the command, not of a conversion");
  // Refuses the values the converter would refuse.
  SheetChoice sheet = makeConversionOptions(arguments).sheet;
  py::dict keywords;
  // Options absent from the words are included with their defaults, which is what
  // keywordDefaults() relies on.
  for (const OptionSpec* option : conversionOptions())
    keywords[py::str(keywordName(*option))] = keywordFromArgument(*option, arguments);
  return py::make_tuple(py::cast(sheet), keywords);
}

py::dict keywordDefaults() {
  // No words leave every option at its default; item 1 is the keywords, item 0 the sheet.
  return parseCommandLine({})[1].cast<py::dict>();
}

}  // namespace gridwain::python
