/*
 * Decides sheet by sheet whether to convert: the hidden state rules out first, then the include
 * patterns, then the exclude patterns, which win over an include.
 */
#include "convert/SheetSelection.h"

namespace gridwain {

SheetSelection::SheetSelection(const ConverterOptions& options)
    : exclude_hidden_sheets(options.exclude_hidden_sheets),
      include{options.include_sheet_pattern, {}},
      exclude{options.exclude_sheet_pattern, {}} {
  // Slot i caches the regex of pattern i, null until tried, so both vectors must keep equal
  // length.
  include.compiled.resize(include.patterns.size());
  exclude.compiled.resize(exclude.patterns.size());
}

bool SheetSelection::PatternList::anyMatches(const std::string& name) {
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i].empty()) continue;  // an empty pattern never matches
    if (!compiled[i]) compiled[i] = std::make_unique<Regex>(patterns[i]);
    if (compiled[i]->matchesAtStart(name)) return true;
  }
  return false;
}

bool SheetSelection::admits(const SheetEntry& sheet) {
  if (exclude_hidden_sheets && (sheet.state == "hidden" || sheet.state == "veryHidden"))
    return false;
  // No include patterns admits every name, but a list of only empty patterns admits none.
  if (!include.patterns.empty() && !include.anyMatches(sheet.name)) return false;
  return !exclude.anyMatches(sheet.name);
}

}  // namespace gridwain
