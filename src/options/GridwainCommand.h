#pragma once

#include "options/CommandTable.h"

namespace gridwain {

// The option table of the gridwain command: the parser, the help and the command-line guide's
// options table all follow it.
const CommandTable& gridwainCommand();

}  // namespace gridwain
