#pragma once

#include <string>

#include "cli/CommandSpec.h"

namespace gridwain {

// The usage line, ending in a line feed.
std::string formatUsage(const CommandSpec& command);

// Usage, description, positional words, options and examples, wrapped to 80 columns.
std::string formatHelp(const CommandSpec& command);

// How the help names an option: "-c, --outputencoding ENCODING".
std::string optionLabel(const OptionSpec& option);

}  // namespace gridwain
