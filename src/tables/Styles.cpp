#include "tables/Styles.h"

#include <clocale>
#include <cwctype>
#include <limits>
#include <locale.h>

#include "gridwain/gridwain.h"
#include "base/Text.h"
#include "tables/Formats.h"
#include "base/Utf8.h"
#include "xml/XmlDocument.h"

namespace gridwain {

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
    LenientCharacter character = leadingCharacter(text.substr(i));
    if (!character.complete || !utf8) {
      out.append(text.substr(i));
      break;
    }
    appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(character.code), utf8)));
    i += character.length;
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
