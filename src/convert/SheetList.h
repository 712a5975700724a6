#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain {

// How many sheets a message lists before it only counts the rest.
inline constexpr std::size_t kListedSheets = 12;

// The sheets of a workbook as a message shows them: `its 3 sheets are 1 "Data", 2 "Sums"
// and 3 "Notes"`. `sheets` holds the first sheets of the list (at least kListedSheets of
// them when there are that many), `total` the length of the whole list; long names are cut.
std::string describeSheets(const std::vector<SheetInfo>& sheets, std::size_t total);

}  // namespace gridwain
