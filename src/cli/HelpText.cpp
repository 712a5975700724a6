#include "cli/HelpText.h"

#include <sstream>
#include <string_view>
#include <vector>

namespace gridwain {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 24;
constexpr std::string_view kIndent = "  ";

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;)
    words.push_back(word);
  return words;
}

// A label in the first column and its help text wrapped in the second.
std::string formatEntry(const std::string& label, const std::string& help) {
  std::string out = std::string(kIndent) + label;
  std::string indent(kHelpColumn, ' ');
  if (out.size() + 2 > kHelpColumn) {
    out += '\n';
    out += indent;
  } else {
    out.append(kHelpColumn - out.size(), ' ');
  }
  std::size_t column = kHelpColumn;
  bool line_start = true;
  for (const std::string& word : splitWords(help)) {
    if (!line_start && column + 1 + word.size() > kWidth) {
      out += '\n' + indent;
      column = kHelpColumn;
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_start = false;
  }
  return out + '\n';
}

}  // namespace

std::string optionLabel(const OptionSpec& option) {
  std::string label;
  if (option.short_word != '\0') label = std::string("-") + option.short_word + ", ";
  label += "--" + option.long_word;
  if (option.kind == OptionKind::list)
    label += " " + option.value_name + " [" + option.value_name + " ...]";
  else if (!option.value_name.empty())
    label += " " + option.value_name;
  return label;
}

std::string formatUsage(const CommandTable& command) {
  std::string usage = "usage: " + command.program + " [options]";
  for (const PositionalSpec& positional : command.positionals)
    usage += positional.required ? " " + positional.shown_as : " [" + positional.shown_as + "]";
  return usage + '\n';
}

std::string formatHelp(const CommandTable& command) {
  std::string help =
      formatUsage(command) + '\n' + command.description + "\n\npositional arguments:\n";
  for (const PositionalSpec& positional : command.positionals)
    help += formatEntry(positional.shown_as, positional.help);
  help += "\noptions:\n";
  for (const OptionSpec& option : command.options)
    help += formatEntry(optionLabel(option), option.help);
  help += "\nexamples:\n";
  for (const UsageExample& example : command.examples)
    help += std::string(kIndent) + example.command + "\n      " + example.effect + '\n';
  return help;
}

}  // namespace gridwain
