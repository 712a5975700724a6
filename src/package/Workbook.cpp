#include "package/Workbook.h"

#include <algorithm>

#include "base/Text.h"
#include "xml/XmlDocument.h"

namespace gridwain {

namespace {

std::optional<std::string> optionalText(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

}  // namespace

void Workbook::parse(const ByteSource& source) {
  XmlDocument doc = XmlDocument::parse(source);
  const XmlElement& root = doc.root();

  auto properties = root.descendantsLike("workbookPr");
  if (!properties.empty()) {
    if (auto flag = properties.front()->attribute("date1904")) {
      std::string value = asciiLower(trimAsciiSpace(*flag));
      date1904 = value != "false" && value != "0";
    }
  }

  auto containers = root.descendantsLike("sheets");
  if (containers.empty()) return;
  const XmlElement& container = *containers.front();
  auto elements = root.hasNamespace() ? container.descendants(root.ns, "sheet") : container.descendantsNamed("sheet");
  int number = 0;
  for (const XmlElement* sheet : elements) {
    ++number;
    auto name = sheet->attribute("name");
    if (!name) continue;  // its number stays used up
    sheets.push_back(SheetEntry{std::string(*name), optionalText(sheet->attribute("r:id")), number, number,
                                optionalText(sheet->attribute("state"))});
  }
}

const SheetEntry* Workbook::sheetByIndex(int index) const {
  auto found = std::lower_bound(sheets.begin(), sheets.end(), index,
                                [](const SheetEntry& sheet, int wanted) { return sheet.index < wanted; });
  return found != sheets.end() && found->index == index ? &*found : nullptr;
}

}  // namespace gridwain
