#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"

namespace gridwain {

// The number-format knowledge of the styles part: custom formats and cell formats.
class Styles {
 public:
  Styles() = default;
  // Streams the styles part; throws XmlError when it is not well-formed and DataError for
  // an unusable custom or cell format of the (only) container of its kind.
  void parse(const ByteSource& source);
  // The code of a format id: custom first, then built-in; absent when neither has it.
  std::optional<std::string_view> chk_exists(long id) const;

  std::map<long, std::string> numFmts;      // codes lower-cased, backslashes removed
  std::vector<std::optional<long>> cellXfs;  // style index to format id, or empty
};

// Lower-cases every letter (not only A to Z) of UTF-8 text.
std::string unicodeLower(std::string_view text);

}  // namespace gridwain
