#pragma once

#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain {

// One line per sheet: number, name and state, separated by tabs.
std::string formatSheetList(const std::vector<SheetInfo>& sheets);
// A JSON array of {"number", "name", "state"} objects, on one line.
std::string formatSheetListJson(const std::vector<SheetInfo>& sheets);
// One line per encoding: its name, then the other names it is accepted by.
std::string formatEncodingList(const std::vector<EncodingInfo>& encodings);

}  // namespace gridwain
