#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/PackedTexts.h"
#include "package/Relationships.h"

namespace gridwain {

struct SheetEntry {
  std::string name;
  std::optional<std::string> relationId;
  int index = 0;  // 1-based position among the workbook's sheet elements
  int id = 0;     // the same number as index
  std::optional<std::string> state;
};

// The workbook part: the sheet list and the date system. The sheet list is held compactly
// (some 28 bytes and the texts per sheet), since a workbook may list hundreds of
// thousands of sheets.
class Workbook {
 public:
  Workbook() = default;
  // Streams the part; throws XmlError when it is not well-formed and DataError when it is
  // too large to hold (see StreamedPart.h).
  void parse(const ByteSource& source);

  std::size_t sheetCount() const { return sheets_.size(); }
  // The sheet at `position` (from 0) of the list, in workbook order.
  SheetEntry sheet(std::size_t position) const;
  // The entry numbered `index`, if any.
  std::optional<SheetEntry> sheetByIndex(int index) const;

  bool date1904 = false;
  Relationships relationships;

 private:
  struct Record {
    PackedTexts::Ref name, relationId, state;
    int index;
  };
  class Reader;

  PackedTexts texts_;
  std::vector<Record> sheets_;  // in ascending order of index
};

}  // namespace gridwain
