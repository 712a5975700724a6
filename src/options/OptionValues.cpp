#include "options/OptionValues.h"

#include <optional>
#include <string_view>

#include "base/Utf8.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

// "x" followed by decimal digits only (no sign, no white space), naming a character that
// UTF-8 can encode: 0 to 1114111 less the surrogates.
std::optional<std::string> characterFromCode(std::string_view given) {
  if (given.size() < 2 || given[0] != 'x') return std::nullopt;
  char32_t code = 0;
  for (char c : given.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + static_cast<char32_t>(c - '0');
    if (code > 0x10FFFF) return std::nullopt;  // also keeps the sum from overflowing
  }
  return encodeUtf8(code);
}

}  // namespace

std::string normaliseDelimiter(const std::string& given) {
  if (!given.empty() && utf8SequenceLength(given) == given.size()) return given;
  if (given == "tab" || given == "\\t") return "\t";
  if (given == "comma") return ",";
  if (auto character = characterFromCode(given)) return *character;
  throw InvalidOptionValue("error: invalid delimiter");
}

Quoting normaliseQuoting(const std::string& given) {
  if (given == "none") return Quoting::none;
  if (given == "minimal") return Quoting::minimal;
  if (given == "nonnumeric") return Quoting::nonnumeric;
  if (given == "all") return Quoting::all;
  throw InvalidOptionValue("error: invalid quoting");
}

std::string normaliseLineTerminator(const std::string& given) {
  if (given == "\n" || given == "\\n") return "\n";
  if (given == "\\r") return "\r";
  if (given == "\\r\\n") return "\r\n";
  throw InvalidOptionValue("error: invalid line terminator");
}

std::string normaliseSheetDelimiter(const std::string& given) {
  if (given == "--------" || given.empty()) return given;
  if (given == "\\f") return "\f";
  if (auto character = characterFromCode(given)) return *character;
  throw InvalidOptionValue("error: invalid sheet delimiter");
}

}  // namespace gridwain
