#pragma once

#include <string>

namespace gridwain {

// Throws OutputError when `output` names the very file `input` (through any link): the
// converter would empty the workbook before reading its sheets.
void refuseOutputOverInput(const std::string& input, const std::string& output);

}  // namespace gridwain
