#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Regex.h"
#include "gridwain/gridwain.h"
#include "package/Workbook.h"

namespace gridwain {

// Which sheets the all-sheets conversion writes: by state, then by the include and
// exclude patterns, each matched at the start of the sheet's name. A pattern is
// compiled when it is first tried, so an invalid one fails only when reached.
class SheetSelection {
 public:
  explicit SheetSelection(const ConverterOptions& options);
  bool admits(const SheetEntry& sheet);

 private:
  struct PatternList {
    std::vector<std::string> patterns;
    std::vector<std::unique_ptr<Regex>> compiled;  // filled on first use
    bool anyMatches(const std::string& name);
  };

  bool exclude_hidden_sheets;
  PatternList include;
  PatternList exclude;
};

}  // namespace gridwain
