#pragma once

#include <string>

#include "options/CommandTable.h"

namespace gridwain {

// The usage line, ending in a line feed.
std::string formatUsage(const CommandTable& command);

// Usage, description, positional words, options and examples, wrapped to 80 columns.
std::string formatHelp(const CommandTable& command);

// How the help names an option: "-c, --outputencoding ENCODING".
std::string optionLabel(const OptionSpec& option);

}  // namespace gridwain
