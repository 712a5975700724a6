#include "tables/Styles.h"

#include <clocale>
#include <cwctype>
#include <limits>
#include <locale.h>

#include "gridwain/gridwain.h"
#include "tables/Formats.h"
#include "xml/Utf8.h"
#include "xml/XmlDocument.h"

namespace gridwain {

namespace {

struct IntegerText {
  bool negative;
  std::string_view digits;
};

// A decimal integer, optionally signed, with surrounding white space, of any length.
std::optional<IntegerText> integerText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return IntegerText{negative, text};
}

}  // namespace

bool isIntegerText(std::string_view text) { return integerText(text).has_value(); }

std::optional<long> parseInteger(std::string_view text) {
  std::optional<IntegerText> integer = integerText(text);
  if (!integer) return std::nullopt;
  long value = 0;
  for (char c : integer->digits) {
    long digit = c - '0';
    if (value > (std::numeric_limits<long>::max() - digit) / 10) return std::nullopt;  // out of range
    value = value * 10 + digit;
  }
  return integer->negative ? -value : value;
}

std::string unicodeLower(std::string_view text) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
      ++i;
      continue;
    }
    std::size_t len = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + len > text.size() || !utf8) {
      out.append(text.substr(i));
      break;
    }
    char32_t cp = lead & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8)));
    i += len;
  }
  return out;
}

namespace {

std::string storedCode(std::string_view code) {
  std::string lowered = unicodeLower(code);
  std::string out;
  out.reserve(lowered.size());
  for (char c : lowered)
    if (c != '\\') out += c;
  return out;
}

long requireInteger(const XmlElement& element, std::string_view attribute) {
  auto text = element.attribute(attribute);
  if (!text) throw DataError("styles: <" + element.qname + "> has no " + std::string(attribute));
  auto value = parseInteger(*text);
  if (!value) throw DataError("styles: " + std::string(attribute) + " '" + std::string(*text) + "' is not an integer");
  return *value;
}

}  // namespace

void Styles::parse(const ByteSource& source) {
  XmlDocument doc = XmlDocument::parse(source);
  const XmlElement& root = doc.root();

  auto formats = root.descendantsLike("numFmts");
  if (formats.size() == 1) {
    for (const auto& child : formats.front()->children) {
      long id = requireInteger(*child, "numFmtId");
      auto code = child->attribute("formatCode");
      if (!code) throw DataError("styles: <" + child->qname + "> has no formatCode");
      numFmts[id] = storedCode(*code);
    }
  }

  auto cell_formats = root.descendantsLike("cellXfs");
  if (cell_formats.size() != 1) return;
  for (const auto& child : cell_formats.front()->children) {
    std::string_view name = child->qname;
    if (name != "xf" && !(name.size() > 3 && name.substr(name.size() - 3) == ":xf")) continue;
    if (!child->attribute("numFmtId")) {
      cellXfs.emplace_back();
      continue;
    }
    long id = requireInteger(*child, "numFmtId");
    if (chk_exists(id)) {
      cellXfs.emplace_back(id);
      continue;
    }
    auto apply = child->attribute("applyNumberFormat");
    cellXfs.push_back(apply ? parseInteger(*apply) : std::nullopt);
  }
}

std::optional<std::string_view> Styles::chk_exists(long id) const {
  if (auto custom = numFmts.find(id); custom != numFmts.end()) return std::string_view(custom->second);
  return standardFormat(id);
}

}  // namespace gridwain
