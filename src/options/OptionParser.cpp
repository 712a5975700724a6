#include "options/OptionParser.h"

#include <charconv>

#include "base/Text.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

bool allDigits(std::string_view text) {
  for (char c : text)
    if (!isDigit(c)) return false;
  return !text.empty();
}

// -12, -1.5, -.5
bool isNegativeNumber(std::string_view word) {
  if (word.size() < 2 || word[0] != '-') return false;
  std::string_view number = word.substr(1);
  std::size_t point = number.find('.');
  if (point == std::string_view::npos) return allDigits(number);
  std::string_view whole = number.substr(0, point);
  return (whole.empty() || allDigits(whole)) && allDigits(number.substr(point + 1));
}

int parseWholeNumber(const std::string& text, const std::string& shown) {
  std::string_view digits = text;
  bool plus = !digits.empty() && digits[0] == '+';
  if (plus) digits.remove_prefix(1);  // from_chars takes "-" only
  std::string_view unsignedPart =
      !plus && !digits.empty() && digits[0] == '-' ? digits.substr(1) : digits;
  if (!allDigits(unsignedPart))
    throw UsageError("option '" + shown + "' expects a whole number, not '" + text + "'");
  int number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size())
    throw UsageError("option '" + shown + "': the number " + text + " is out of range");
  return number;
}

// An option, or "--": a word beginning with "-" that is neither "-" alone nor a negative
// number.
bool isOptionWord(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && !isNegativeNumber(word);
}

}  // namespace

OptionParser::OptionParser(CommandTable command) : command_(std::move(command)) {}

ParsedArguments OptionParser::defaults() const {
  ParsedArguments arguments;
  for (const PositionalSpec& positional : command_.positionals)
    arguments.set(positional.key, std::optional<std::string>());
  for (const OptionSpec& option : command_.options) {
    const std::vector<std::string>& words = option.defaultWords;
    switch (option.kind) {
      case OptionKind::flag:
        arguments.set(option.key, false);
        break;
      case OptionKind::value:
        arguments.set(option.key, words.empty() ? std::optional<std::string>() : words.front());
        break;
      case OptionKind::list:
        arguments.set(option.key, words);
        break;
      case OptionKind::integer:
        arguments.set(option.key, parseWholeNumber(words.at(0), option.key));
        break;
      case OptionKind::help:
      case OptionKind::version:
      case OptionKind::encodings:
        break;
    }
  }
  return arguments;
}

ParseResult OptionParser::parse(const std::vector<std::string>& words) const {
  ParseResult result{ParseResult::Action::run, defaults()};
  Cursor cursor{words};
  Positionals positionals;
  bool optionsEnded = false;
  while (cursor.next < words.size()) {
    const std::string& word = words[cursor.next++];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (optionsEnded || !isOptionWord(word)) {
      takePositional(word, positionals, result.arguments);
    } else {
      positionals.closed = positionals.closed || positionals.taken > 0;
      Outcome outcome = word[1] == '-' ? parseLong(word, cursor, result.arguments)
                                       : parseShortGroup(word, cursor, result.arguments);
      if (outcome) return {*outcome, {}};
    }
  }
  requirePositionals(positionals);
  return result;
}

void OptionParser::takePositional(const std::string& word, Positionals& positionals,
                                  ParsedArguments& arguments) const {
  if (positionals.closed)
    throw UsageError("unrecognized argument '" + word +
                     "' (the paths must stand next to each other)");
  if (positionals.taken == command_.positionals.size())
    throw UsageError("unrecognized argument '" + word + "'");
  arguments.set(command_.positionals[positionals.taken++].key, word);
}

void OptionParser::requirePositionals(const Positionals& positionals) const {
  for (std::size_t i = positionals.taken; i < command_.positionals.size(); ++i)
    if (command_.positionals[i].required)
      throw UsageError("the argument " + command_.positionals[i].shownAs + " is required");
}

OptionParser::Outcome OptionParser::parseLong(const std::string& word, Cursor& cursor,
                                              ParsedArguments& arguments) const {
  std::string_view body = std::string_view(word).substr(2);
  std::size_t equals = body.find('=');
  std::optional<std::string> attached;
  if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));
  std::string_view name = body.substr(0, equals);
  return apply(findLong(name, word), "--" + std::string(name), attached, cursor, arguments);
}

OptionParser::Outcome OptionParser::parseShortGroup(const std::string& word, Cursor& cursor,
                                                    ParsedArguments& arguments) const {
  for (std::size_t at = 1; at < word.size(); ++at) {
    const std::string shown = std::string("-") + word[at];
    const OptionSpec* option = findShort(word[at]);
    if (!option) {
      std::string within = word.size() > 2 ? " in '" + word + "'" : "";
      throw UsageError("unrecognized option '" + shown + "'" + within);
    }
    if (option->kind == OptionKind::flag) {
      arguments.set(option->key, true);
      continue;
    }
    // Anything else takes the rest of the word as its value, when there is a rest.
    std::optional<std::string> attached;
    if (at + 1 < word.size()) attached = word.substr(at + 1);
    return apply(*option, shown, attached, cursor, arguments);
  }
  return std::nullopt;
}

OptionParser::Outcome OptionParser::apply(const OptionSpec& option, const std::string& shown,
                                          const std::optional<std::string>& attached,
                                          Cursor& cursor, ParsedArguments& arguments) const {
  switch (option.kind) {
    case OptionKind::help:
      return ParseResult::Action::help;
    case OptionKind::version:
      return ParseResult::Action::version;
    case OptionKind::encodings:
      return ParseResult::Action::encodings;
    case OptionKind::flag:
      if (attached) throw UsageError("option '" + shown + "' takes no value");
      arguments.set(option.key, true);
      break;
    case OptionKind::value:
      arguments.set(option.key, takeValue(shown, attached, cursor));
      break;
    case OptionKind::integer:
      arguments.set(option.key, parseWholeNumber(takeValue(shown, attached, cursor), shown));
      break;
    case OptionKind::list:
      arguments.set(option.key, takeList(shown, attached, cursor));
      break;
  }
  return std::nullopt;
}

std::string OptionParser::takeValue(const std::string& shown,
                                    const std::optional<std::string>& attached, Cursor& cursor) {
  if (attached) return *attached;
  if (cursor.next < cursor.words.size() && !isOptionWord(cursor.words[cursor.next]))
    return cursor.words[cursor.next++];
  throw UsageError("option '" + shown + "' expects a value");
}

// An attached value is the whole list, so that a pattern written -I^Data can be followed
// by the input path.
std::vector<std::string> OptionParser::takeList(const std::string& shown,
                                                const std::optional<std::string>& attached,
                                                Cursor& cursor) {
  if (attached) return {*attached};
  std::vector<std::string> values;
  while (cursor.next < cursor.words.size() && !isOptionWord(cursor.words[cursor.next]))
    values.push_back(cursor.words[cursor.next++]);
  if (values.empty()) throw UsageError("option '" + shown + "' expects at least one value");
  return values;
}

const OptionSpec& OptionParser::findLong(std::string_view name, const std::string& word) const {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : command_.options) {
    if (option.longWord.empty()) continue;
    if (option.longWord == name) return option;
    if (!name.empty() && option.longWord.starts_with(name)) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return *candidates.front();
  std::string shown = "--" + std::string(name);
  if (candidates.empty())
    throw UsageError("unrecognized option '" + shown + "'" +
                     (shown == word ? "" : " in '" + word + "'"));
  std::string matches;
  for (const OptionSpec* option : candidates)
    matches += (matches.empty() ? "--" : ", --") + option->longWord;
  throw UsageError("ambiguous option '" + shown + "' could match " + matches);
}

const OptionSpec* OptionParser::findShort(char letter) const {
  for (const OptionSpec& option : command_.options)
    if (option.shortWord != '\0' && option.shortWord == letter) return &option;
  return nullptr;
}

}  // namespace gridwain
