#pragma once

#include <string>

#include "gridwain/options.h"

namespace gridwain {

// Turn the words of -d, -q, -l and -p into converter values. Each throws
// InvalidOptionValue with the message the user sees ("error: invalid delimiter", ...).

// One character; "tab" or \t for a tab; "comma"; or x and a decimal character code.
std::string normaliseDelimiter(const std::string& given);
// none, minimal, nonnumeric or all, exactly.
Quoting normaliseQuoting(const std::string& given);
// A line feed, or the escapes \n, \r and \r\n written out.
std::string normaliseLineTerminator(const std::string& given);
// "--------", empty, \f for a form feed, or x and a decimal character code.
std::string normaliseSheetDelimiter(const std::string& given);

}  // namespace gridwain
