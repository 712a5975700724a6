#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"

namespace gridwain {

inline constexpr std::string_view DEFAULT_WORKBOOK_PATH = "/xl/workbook.xml";

// The part names that "/[Content_Types].xml" gives the parts that locate everything else.
class ContentTypes {
 public:
  struct Types {
    std::optional<std::string> workbook;
    std::optional<std::string> styles;
    std::optional<std::vector<std::string>> relationships;
    std::optional<std::string> worksheet;  // the last worksheet part listed
    std::optional<std::string> sharedStrings;
  };

  ContentTypes() = default;
  void parse(const ByteSource& source);
  // The values a content-types part without any useful override would give.
  void applyDefaults();

  Types types;
};

// dirname(P) + "/_rels/" + basename(P) + ".rels"
std::string relationshipsPartName(std::string_view partName);

}  // namespace gridwain
