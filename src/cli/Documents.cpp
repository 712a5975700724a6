/*
 * Builds two texts from one CommandTable: a man(7) page and a bash completion script. Both grow by
 * appending in table order, so options appear as the table lists them. The page borrows its
 * synopsis and option labels from the plain help's formatters and escapes labels and help texts
 * for roff. The script turns each option's words into a case pattern and picks what to offer after
 * it. Nothing is kept between calls.
 */
#include "cli/Documents.h"

#include "cli/HelpText.h"

namespace gridwain {

namespace {

// Text safe inside man(7) markup: backslashes and hyphens escaped, no line starting
// with a control character.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The \& prints nothing but takes the first position, so ".csv" becomes "\&.csv" and is set as
  // text instead of being read as a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// The words a user may type for the option: "-c --outputencoding".
std::vector<std::string> optionWords(const OptionSpec& option) {
  std::vector<std::string> words;
  if (option.shortWord != '\0') words.push_back(std::string("-") + option.shortWord);
  words.push_back("--" + option.longWord);
  return words;
}

// An empty valueName is what marks an option as a plain switch.
bool takesValue(const OptionSpec& option) {
  return !option.valueName.empty();
}

// The separator goes in only once something has been written, so an empty list gives an empty
// string and a leading empty word adds no separator.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words)
    out += (out.empty() ? "" : separator) + word;
  return out;
}

std::string manOption(const OptionSpec& option) {
  std::string entry = ".TP\n.B " + roff(optionLabel(option)) + "\n" + roff(option.help) + "\n";
  // A list of accepted values wins over the free description in acceptedForms; with neither, the
  // entry ends after its help text.
  if (!option.accepted.empty())
    entry += ".br\nAccepted values: " + roff(joined(option.accepted, ", ")) + ".\n";
  else if (!option.acceptedForms.empty())
    entry += ".br\n" + roff("Accepted values: " + option.acceptedForms) + ".\n";
  return entry;
}

// A word as compgen -W must hold it in double quotes: each backslash survives the
// quotes and compgen's own expansion only when written four times.
std::vector<std::string> completionWords(const std::vector<std::string>& words) {
  // For the value \t the script holds four backslashes and a t: the double quotes halve them to
  // two, and compgen's expansion halves them again to the one the user types.
  std::vector<std::string> escaped;
  for (const std::string& word : words) {
    std::string out;
    for (char c : word)
      out += c == '\\' ? std::string(4, '\\') : std::string(1, c);
    escaped.push_back(out);
  }
  return escaped;
}

// Gives the body of a case arm up to its closing ";;", so the caller has to write the pattern line
// before it. The words land inside double quotes in the script.
std::string completeFrom(const std::string& words) {
  return "      COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n      return ;;\n";
}

// The sheet names of the first existing file on the line, as the command lists them.
std::string completeSheetNames(const std::string& program) {
  // This arm runs the command itself while the user types. It relies on --print-sheets putting the
  // name in the second tab-separated field, which cut -f2 takes; a change to that layout breaks
  // the completion. With no existing file on the line it returns without offering anything.
  return "      local word book=\"\"\n"
         "      for word in \"${COMP_WORDS[@]:1}\"; do\n"
         "        if [[ $word != -* && -f $word ]]; then book=$word; break; fi\n"
         "      done\n"
         "      [[ -n $book ]] || return\n"
         "      local name\n"
         "      COMPREPLY=()\n"
         // Not compgen -W, which expands each name as shell words ("$(...)" would run),
         // and quoted for the command line.
         "      while IFS= read -r name; do\n"
         "        [[ $name == \"$cur\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$name\")\")\n"
         "      done < <(" +
         program +
         " --print-sheets \"$book\" 2>/dev/null | cut -f2)\n"
         "      return ;;\n";
}

}  // namespace

std::string formatManPage(const CommandTable& command) {
  std::string usage = formatUsage(command);
  // Cuts the fixed start off the usage line: "usage: gridwain [options]" leaves "[options]". The
  // offset must match the beginning formatUsage writes. The line feed at the end stays, which is
  // why ".SH DESCRIPTION" is appended below without one of its own.
  std::string arguments = usage.substr(("usage: " + command.program + " ").size());
  std::string page = ".TH " + command.program + " 1 \"\" \"" + command.program + " " +
                     command.version + "\" \"User Commands\"\n.SH NAME\n" + command.program +
                     " \\- " + roff(command.description) + "\n.SH SYNOPSIS\n.B " + command.program +
                     "\n" + roff(arguments) + ".SH DESCRIPTION\n" + roff(command.program) +
                     " will " + roff(command.description) + ".\n";
  for (const std::string& paragraph : command.details)
    page += ".PP\n" + roff(paragraph) + "\n";
  page += ".SH ARGUMENTS\n";
  for (const PositionalSpec& positional : command.positionals)
    page += ".TP\n.I " + positional.shownAs + "\n" + roff(positional.help) + "\n";
  page += ".SH OPTIONS\n";
  for (const OptionSpec& option : command.options)
    page += manOption(option);
  page += ".SH EXAMPLES\n";
  for (const UsageExample& example : command.examples)
    page += ".TP\n.B " + roff(example.command) + "\n" + roff(example.effect) + "\n";
  // These statuses are fixed text, while main returns the status reportFailure gives, so a change
  // there has to be repeated here.
  page +=
      ".SH EXIT STATUS\n0 on success, 1 on a failure (message on standard error), 2 on a usage "
      "error.\n";
  return page;
}

std::string formatBashCompletion(const CommandTable& command, const std::string& keyWithCompletions,
                                 const std::vector<std::string>& completions,
                                 const std::string& sheetNameKey) {
  // Three parts filled in one pass: the finished case arms, the words offered for a "-" prefix,
  // and one shared pattern for options whose values cannot be suggested. An option "-c
  // --outputencoding" adds both words to allWords and has the pattern "-c|--outputencoding".
  std::string arms, allWords, valuedWords;
  for (const OptionSpec& option : command.options) {
    std::vector<std::string> words = optionWords(option);
    // Appended piece by piece: GCC's -Wrestrict misreads `"" + temporary` at -O3.
    if (!allWords.empty()) allWords += ' ';
    allWords += joined(words, " ");
    std::string arm = "    " + joined(words, "|") + ")\n";
    // The first match decides, so the caller's completions replace an option's own accepted
    // values, and those come before sheet names. An option that takes a value but matches none of
    // these joins valuedWords, whose arm returns at once; otherwise option words or file names
    // would be offered as its value. A switch gets no arm and falls through to the general
    // completion.
    if (option.key == keyWithCompletions)
      arms += arm + completeFrom(joined(completions, " "));
    else if (!option.accepted.empty())
      arms += arm + completeFrom(joined(completionWords(option.accepted), " "));
    else if (option.key == sheetNameKey)
      arms += arm + completeSheetNames(command.program);
    else if (takesValue(option))
      valuedWords += (valuedWords.empty() ? "" : "|") + joined(words, "|");
  }
  const std::string& name = command.program;
  // The script looks at the previous word first, since it may be an option waiting for its value.
  // Only when no arm returns does the current word decide: option words after a "-", file names
  // otherwise.
  return "# bash completion for " + name + "\n_" + name +
         "() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  case \"$prev\" in\n" +
         arms + "    " + valuedWords +
         ")\n      return ;;\n"
         "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         allWords +
         "\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _" +
         name + " " + name + "\n";
}

}  // namespace gridwain
