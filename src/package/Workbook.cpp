#include "package/Workbook.h"

#include "xml/XmlDocument.h"

namespace gridwain {

namespace {

std::string trimmedLower(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "";
  s = s.substr(first, s.find_last_not_of(kSpace) - first + 1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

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
      std::string value = trimmedLower(*flag);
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

}  // namespace gridwain
