#pragma once

#include "cli/CommandSpec.h"

namespace gridwain {

// The option table of the gridwain command: the parser, the help and the README's
// options table all follow it.
const CommandSpec& gridwainCommand();

}  // namespace gridwain
