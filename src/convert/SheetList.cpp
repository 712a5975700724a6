/*
 * Builds the phrase that lists a workbook's sheets in a message, each as its number and quoted,
 * possibly shortened name.
 */
#include "convert/SheetList.h"

#include <algorithm>

#include "base/Utf8.h"

namespace gridwain {

namespace {

constexpr std::size_t kNameBytes = 40;

std::string shownSheet(const SheetInfo& sheet) {
  std::string_view name = leadingCharactersWithin(sheet.name, kNameBytes);
  std::string shown = std::to_string(sheet.number) + " \"" + std::string(name);
  return shown + (name.size() < sheet.name.size() ? "...\"" : "\"");
}

}  // namespace

std::string describeSheets(const std::vector<SheetInfo>& sheets, std::size_t total) {
  if (total == 0) return "it lists no sheets";
  std::size_t listed = std::min({sheets.size(), total, kListedSheets});
  std::string text =
      total == 1 ? "its one sheet is " : "its " + std::to_string(total) + " sheets are ";
  for (std::size_t i = 0; i < listed; ++i) {
    // Three sheets read `a, b and c`; of 14, twelve are joined by commas and " and 2 more"
    // follows, since i + 1 never reaches the total.
    if (i > 0) text += i + 1 == total ? " and " : ", ";
    text += shownSheet(sheets[i]);
  }
  if (listed < total) text += " and " + std::to_string(total - listed) + " more";
  return text;
}

}  // namespace gridwain
