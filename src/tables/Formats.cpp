/*
 * Looks number-format codes up in the constant tables and scans their text for date letters and
 * locale tags. Both lookups take the first exact match, so a code must already be in the stored
 * lower-case form. No state is kept between calls.
 */
#include "tables/Formats.h"

#include "base/Text.h"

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

bool isDateOrTimeCode(std::string_view code) {
  std::string_view line = code.substr(0, code.find('\n'));
  if (line.find_first_of("hsmdyY") == std::string_view::npos) return false;
  // The earliest "[" and the earliest letter after it leave the most room for a "]".
  std::size_t open = line.find('[');
  if (open == std::string_view::npos) return true;
  // In "[red]0" the "d" and the "]" after it give false; "[h]:mm:ss" fails the same way and gets
  // its time type only from its FORMATS row.
  std::size_t letter = line.find_first_of("dmhys", open + 1);
  return letter == std::string_view::npos || line.find(']', letter + 1) == std::string_view::npos;
}

namespace {

// The range from "A" to "z" also holds "[" and "]", so a run goes on past a closing bracket.
bool inLocaleTagRun(char c) {
  return (c >= 'A' && c <= 'z') || isDigit(c);
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> localeTagSpan(std::string_view code) {
  for (std::size_t start = code.find("[$-"); start != std::string_view::npos;
       start = code.find("[$-", start + 1)) {
    std::size_t end = start + 3;
    std::size_t lastClose = std::string_view::npos;
    for (; end < code.size() && inLocaleTagRun(code[end]); ++end)
      if (code[end] == ']') lastClose = end;
    // The last "]" wins: "[$-409]d" gives 0 and 7, but "[$-409][red]" gives 0 and 12.
    if (lastClose != std::string_view::npos) return std::make_pair(start, lastClose + 1);
    // A run stops at "$", so the next "[$-" starts a run of its own: one pass in all.
  }
  return std::nullopt;
}

}  // namespace gridwain
