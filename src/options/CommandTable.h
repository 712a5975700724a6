#pragma once

#include <string>
#include <vector>

namespace gridwain {

enum class OptionKind {
  flag,       // no value; present means on
  value,      // one word
  list,       // one or more words
  integer,    // one word holding a whole number, optionally signed
  help,       // prints the help and ends the run
  version,    // prints the version and ends the run
  encodings,  // lists the output encodings and ends the run
};

// One option: its words, where its value is stored, and how the help shows it.
struct OptionSpec {
  char shortWord;        // the letter after "-", or '\0' for none
  std::string longWord;  // the word after "--"
  std::string key;       // name of the parsed value
  OptionKind kind;
  std::vector<std::string> defaultWords;  // as if given on the command line; none: off or absent
  std::string valueName;                  // how the help names the value
  std::string help;
  // The values the option accepts, when they are a closed list: the manual page lists
  // them and the completion offers them.
  std::vector<std::string> accepted{};
  // The values it accepts when they are no closed list, in words for the manual page.
  std::string acceptedForms{};
};

struct PositionalSpec {
  std::string key;
  std::string shownAs;
  bool required;
  std::string help;
};

struct UsageExample {
  std::string command;
  std::string effect;
};

// Everything the parser and the help know about a command.
struct CommandTable {
  std::string program;
  std::string description;
  std::vector<std::string> details;  // paragraphs after the description: what the inputs may be
  std::string version;
  std::vector<PositionalSpec> positionals;
  std::vector<OptionSpec> options;  // in the order of the help
  std::vector<UsageExample> examples;
};

}  // namespace gridwain
