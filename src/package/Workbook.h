#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/Relationships.h"
#include "base/ByteSource.h"

namespace gridwain {

struct SheetEntry {
  std::string name;
  std::optional<std::string> relation_id;
  int index = 0;  // 1-based position among the workbook's sheet elements
  int id = 0;     // the same number as index
  std::optional<std::string> state;
};

// The workbook part: the sheet list and the date system.
class Workbook {
 public:
  Workbook() = default;
  void parse(const ByteSource& source);
  // The entry numbered `index`, if any; the entries are in ascending order of index.
  const SheetEntry* sheetByIndex(int index) const;

  std::vector<SheetEntry> sheets;
  bool date1904 = false;
  Relationships relationships;
};

}  // namespace gridwain
