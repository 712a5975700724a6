#pragma once

#include <string>
#include <vector>

#include "options/CommandTable.h"

namespace gridwain {

// The manual page gridwain(1), in man(7) markup, from the command's table.
std::string formatManPage(const CommandTable& command);

// A bash completion script for the command: its option words, and `completions` for
// the values of the options keyed `key_with_completions`.
std::string formatBashCompletion(const CommandTable& command,
                                 const std::string& key_with_completions,
                                 const std::vector<std::string>& completions);

}  // namespace gridwain
