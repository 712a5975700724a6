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
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// The words a user may type for the option: "-c --outputencoding".
std::vector<std::string> optionWords(const OptionSpec& option) {
  std::vector<std::string> words;
  if (option.short_word != '\0') words.push_back(std::string("-") + option.short_word);
  words.push_back("--" + option.long_word);
  return words;
}

bool takesValue(const OptionSpec& option) {
  return !option.value_name.empty();
}

}  // namespace

std::string formatManPage(const CommandTable& command) {
  std::string usage = formatUsage(command);
  std::string arguments = usage.substr(("usage: " + command.program + " ").size());
  std::string page = ".TH " + command.program + " 1 \"\" \"" + command.program + " " +
                     command.version + "\" \"User Commands\"\n.SH NAME\n" + command.program +
                     " \\- " + roff(command.description) + "\n.SH SYNOPSIS\n.B " + command.program +
                     "\n" + roff(arguments) + ".SH ARGUMENTS\n";
  for (const PositionalSpec& positional : command.positionals)
    page += ".TP\n.I " + positional.shown_as + "\n" + roff(positional.help) + "\n";
  page += ".SH OPTIONS\n";
  for (const OptionSpec& option : command.options)
    page += ".TP\n.B " + roff(optionLabel(option)) + "\n" + roff(option.help) + "\n";
  page += ".SH EXAMPLES\n";
  for (const UsageExample& example : command.examples)
    page += ".TP\n.B " + roff(example.command) + "\n" + roff(example.effect) + "\n";
  page +=
      ".SH EXIT STATUS\n0 on success, 1 on a failure (message on standard error), 2 on a usage "
      "error.\n";
  return page;
}

std::string formatBashCompletion(const CommandTable& command,
                                 const std::string& key_with_completions,
                                 const std::vector<std::string>& completions) {
  std::string all_words, valued_words, completed_words, values;
  auto join = [](std::string& list, const std::string& word) {
    list += (list.empty() ? "" : " ") + word;
  };
  for (const OptionSpec& option : command.options)
    for (const std::string& word : optionWords(option)) {
      join(all_words, word);
      if (option.key == key_with_completions)
        join(completed_words, word);
      else if (takesValue(option))
        join(valued_words, word);
    }
  for (const std::string& value : completions)
    join(values, value);
  auto alternatives = [](std::string words) {
    for (char& c : words)
      if (c == ' ') c = '|';
    return words;
  };
  const std::string& name = command.program;
  return "# bash completion for " + name + "\n_" + name +
         "() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  case \"$prev\" in\n"
         "    " +
         alternatives(completed_words) +
         ")\n"
         "      COMPREPLY=($(compgen -W \"" +
         values +
         "\" -- \"$cur\"))\n      return ;;\n"
         "    " +
         alternatives(valued_words) +
         ")\n      return ;;\n"
         "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         all_words +
         "\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _" +
         name + " " + name + "\n";
}

}  // namespace gridwain
