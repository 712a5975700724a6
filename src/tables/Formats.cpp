#include "tables/Formats.h"

namespace gridwain {

std::string_view formatTypeName(FormatType type) {
  switch (type) {
    case FormatType::string:
      return "string";
    case FormatType::boolean:
      return "boolean";
    case FormatType::float_:
      return "float";
    case FormatType::percentage:
      return "percentage";
    case FormatType::date:
      return "date";
    case FormatType::time:
      return "time";
    case FormatType::none:
      break;
  }
  return "";
}

std::optional<std::string_view> standardFormat(long id) {
  for (const auto& [format_id, code] : STANDARD_FORMATS)
    if (format_id == id) return code;
  return std::nullopt;
}

FormatType formatTypeOf(std::string_view code) {
  for (const auto& [known, type] : FORMATS)
    if (known == code) return type;
  return FormatType::none;
}

}  // namespace gridwain
