#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/CommandTable.h"
#include "options/ParsedArguments.h"

namespace gridwain {

struct ParseResult {
  enum class Action { run, help, version, encodings };
  Action action = Action::run;
  ParsedArguments arguments;  // complete only for Action::run
};

// Parses argument words by a command's option table:
// - long options by any unambiguous prefix, a whole option word taking precedence;
// - values as the next word, after "=" for a long option, or attached to a short one;
// - single-letter flags combined in one word (-ai);
// - a word beginning with "-" is an option unless it is "-" or a negative number;
// - a list takes every following word up to the next option word, at least one;
// - the last occurrence of an option wins; "--" ends the options;
// - the positional words stand together: an option word after one ends them.
// Help and version end the parse as soon as they are reached. Breaking a rule throws
// UsageError naming the offending word.
class OptionParser {
 public:
  explicit OptionParser(CommandTable command);

  ParseResult parse(const std::vector<std::string>& words) const;
  // The option that the long word `--name` (a whole word or an unambiguous prefix) means;
  // throws UsageError when it means none or several.
  const OptionSpec& longOption(std::string_view name) const {
    return findLong(name, "--" + std::string(name));
  }

 private:
  struct Cursor {
    const std::vector<std::string>& words;
    std::size_t next = 0;
  };
  using Outcome = std::optional<ParseResult::Action>;  // set when help or version was reached
  // The positional words taken so far, which must stand next to each other.
  struct Positionals {
    std::size_t taken = 0;
    bool closed = false;  // an option word followed the first positional word
  };

  ParsedArguments defaults() const;
  void takePositional(const std::string& word, Positionals& positionals,
                      ParsedArguments& arguments) const;
  void requirePositionals(const Positionals& positionals) const;
  Outcome parseLong(const std::string& word, Cursor& cursor, ParsedArguments& arguments) const;
  Outcome parseShortGroup(const std::string& word, Cursor& cursor,
                          ParsedArguments& arguments) const;
  Outcome apply(const OptionSpec& option, const std::string& shown,
                const std::optional<std::string>& attached, Cursor& cursor,
                ParsedArguments& arguments) const;
  static std::string takeValue(const std::string& shown, const std::optional<std::string>& attached,
                               Cursor& cursor);
  static std::vector<std::string> takeList(const std::string& shown,
                                           const std::optional<std::string>& attached,
                                           Cursor& cursor);
  const OptionSpec& findLong(std::string_view name, const std::string& word) const;
  const OptionSpec* findShort(char letter) const;

  CommandTable command_;
};

}  // namespace gridwain
