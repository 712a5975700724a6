#pragma once

#include <string>
#include <vector>

#include "options/CommandTable.h"

namespace gridwain {

// The manual page gridwain(1), in man(7) markup, from the command's table.
std::string formatManPage(const CommandTable& command);

// A bash completion script for the command: its option words; the accepted values of
// the options that list them; `completions` for the values of the option keyed
// `keyWithCompletions`; and for the option keyed `sheetNameKey`, the sheet names of
// the workbook on the line, as the command's --print-sheets lists them.
std::string formatBashCompletion(const CommandTable& command, const std::string& keyWithCompletions,
                                 const std::vector<std::string>& completions,
                                 const std::string& sheetNameKey = {});

}  // namespace gridwain
