/*
 * Lays out the command's help as plain text from its CommandTable. The usage line and option
 * labels are separate functions because the manual page uses them too. Help texts and detail
 * paragraphs go through one word wrapper, which differs only in the column where its continuation
 * lines start.
 */
#include "cli/HelpText.h"

#include <sstream>
#include <string_view>
#include <vector>

namespace gridwain {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 24;
constexpr std::string_view kIndent = "  ";

// Runs of blanks and line feeds count as one break, so any layout inside a help text is lost when
// it is wrapped.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;)
    words.push_back(word);
  return words;
}

// `text` wrapped to the width, every line after the first starting at `column`, which
// the first line has reached already.
std::string wrap(const std::string& text, std::size_t column) {
  std::string out;
  std::string indent(column, ' ');
  // `at` is the column reached so far, counted in bytes. At column 69 a word of 10 still fits, as
  // 69 + 1 + 10 is 80; at column 70 it moves to the next line. A word wider than the whole line is
  // written uncut on a line of its own.
  std::size_t at = column;
  bool lineStart = true;
  for (const std::string& word : splitWords(text)) {
    if (!lineStart && at + 1 + word.size() > kWidth) {
      out += '\n' + indent;
      at = column;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    lineStart = false;
  }
  return out + '\n';
}

// A label in the first column and its help text wrapped in the second.
std::string formatEntry(const std::string& label, const std::string& help) {
  std::string out = std::string(kIndent) + label;
  // At least two blanks must part label and help. A label of 20 characters fills 22 columns with
  // the indent and still shares the line; one of 21 sends the help to the next line.
  if (out.size() + 2 > kHelpColumn)
    out += '\n' + std::string(kHelpColumn, ' ');
  else
    out.append(kHelpColumn - out.size(), ' ');
  return out + wrap(help, kHelpColumn);
}

std::string formatParagraph(const std::string& text) {
  return wrap(text, 0);
}

}  // namespace

std::string optionLabel(const OptionSpec& option) {
  std::string label;
  if (option.shortWord != '\0') label = std::string("-") + option.shortWord + ", ";
  label += "--" + option.longWord;
  // A list option repeats its value name: "--name VALUE [VALUE ...]".
  if (option.kind == OptionKind::list)
    label += " " + option.valueName + " [" + option.valueName + " ...]";
  else if (!option.valueName.empty())
    label += " " + option.valueName;
  return label;
}

// formatManPage cuts "usage: ", the program name and a blank off the front of this line, so that
// beginning must stay as it is.
std::string formatUsage(const CommandTable& command) {
  std::string usage = "usage: " + command.program + " [options]";
  for (const PositionalSpec& positional : command.positionals)
    usage += positional.required ? " " + positional.shownAs : " [" + positional.shownAs + "]";
  return usage + '\n';
}

std::string formatHelp(const CommandTable& command) {
  std::string help = formatUsage(command) + '\n' + command.description + "\n\n";
  for (const std::string& paragraph : command.details)
    help += formatParagraph(paragraph) + '\n';
  help += "positional arguments:\n";
  for (const PositionalSpec& positional : command.positionals)
    help += formatEntry(positional.shownAs, positional.help);
  help += "\noptions:\n";
  for (const OptionSpec& option : command.options)
    help += formatEntry(optionLabel(option), option.help);
  help += "\nexamples:\n";
  // Examples are not wrapped, so a long command is not broken by an added line feed.
  for (const UsageExample& example : command.examples)
    help += std::string(kIndent) + example.command + "\n      " + example.effect + '\n';
  return help;
}

}  // namespace gridwain
