/*
 * Works out from a number format code, once at construction, what later calls need: its type if
 * already known, whether it is a date or time code, a strftime template and a count of fixed
 * decimals. Classifying a cell's text then reads only these stored results. A code over the length
 * limit can still be classified but has no template, so checkRenderable must pass before
 * rendering.
 */
#include "sheet/render/NumberFormat.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/Utf8.h"
#include "gridwain/errors.h"
#include "sheet/render/NumberText.h"

namespace gridwain {

namespace {

// Applied in this order, each to the result of the one before.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kDateReplacements = {{
    {";@", ""},
    {"yyyy", "%Y"},
    {"yy", "%y"},
    {"hh:mm", "%H:%M"},
    {"h", "%I"},
    {"ss", "%S"},
    {"dddd", "d"},
    {"dd", "d"},
    {"d", "%d"},
    {"am/pm", "%p"},
    {"mmmm", "%B"},
    {"mmm", "%b"},
    {":mm", ":%M"},
    {"m", "%m"},
    {"%m%m", "%m"},
}};

// Makes one pass from left to right and never searches inserted text again, so "d" can become
// "%d". `from` must not be empty, or the loop would not advance.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(from, start)) != std::string_view::npos;
       start = found + from.size()) {
    result.append(text, start, found - start);
    result.append(to);
  }
  result.append(text, start);
  return result;
}

// "yyyy-mm-dd" becomes "%Y-mm-dd", then "%Y-mm-d", "%Y-mm-%d", "%Y-%m%m-%d" and finally
// "%Y-%m-%d".
std::string deriveDateTemplate(std::string_view code) {
  std::string derived(code);
  // Goes first, since the replacements would also rewrite letters inside the tag.
  if (auto tag = localeTagSpan(derived)) derived.erase(tag->first, tag->second - tag->first);
  for (const auto& [from, to] : kDateReplacements)
    derived = replaceAll(derived, from, to);
  return derived;
}

int codePoints(std::string_view text) {
  return static_cast<int>(leadByteCount(text));
}

// Counts the characters between the first point and the next one or the end: 2 for "0.00". Absent
// for "#,##0.00", which does not start with "0.0".
std::optional<int> deriveFixedDecimals(std::string_view code) {
  if (!code.starts_with("0.0")) return std::nullopt;
  std::size_t point = code.find('.');
  std::size_t nextPoint = code.find('.', point + 1);
  std::string_view decimals = code.substr(
      point + 1, nextPoint == std::string_view::npos ? code.npos : nextPoint - point - 1);
  return codePoints(decimals) + (code.find('%') != std::string_view::npos ? 1 : 0);
}

}  // namespace

NumberFormat::NumberFormat(std::string_view code)
    : knownType_(formatTypeOf(code)),
      dateOrTimeCode_(isDateOrTimeCode(code)),
      renderable_(code.size() <= kMaxRenderedCode),
      fixedDecimals_(deriveFixedDecimals(code)) {
  if (renderable_) dateTemplate_ = deriveDateTemplate(code);
}

void NumberFormat::checkRenderable() const {
  if (!renderable_)
    throw XlsxValueError("Error: number format longer than " + std::to_string(kMaxRenderedCode) +
                         " characters, too long to render.");
}

FormatType NumberFormat::classify(std::string_view text, bool scifloat, ParsePath path) const {
  if (knownType_ != FormatType::none) return knownType_;
  if (dateOrTimeCode_ && isUnsignedDecimal(text)) {
    std::optional<ShortDecimal> shortcut =
        path == ParsePath::plain ? readShortDecimal(text) : std::nullopt;
    std::optional<double> number = shortcut ? shortcut->value() : parseNumber(text);
    // 0.5 is a time, 1.5 a date; a number that cannot be parsed also counts as a date.
    return number && *number < 1 ? FormatType::time : FormatType::date;
  }
  if (isSignedDecimal(text) || (scifloat && isScientificDecimal(text))) return FormatType::float_;
  return FormatType::none;
}

}  // namespace gridwain
