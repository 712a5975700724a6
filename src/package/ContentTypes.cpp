#include "package/ContentTypes.h"

#include "xml/XmlDocument.h"

namespace gridwain {

namespace {
constexpr std::string_view kWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kRelationships =
    "application/vnd.openxmlformats-package.relationships+xml";
}  // namespace

void ContentTypes::parse(const ByteSource& source) {
  XmlDocument doc = XmlDocument::parse(source);
  for (const XmlElement* overrideElement : doc.root().descendantsLike("Override")) {
    auto contentType = overrideElement->attribute("ContentType");
    auto partName = overrideElement->attribute("PartName");
    if (!contentType || !partName) continue;
    std::string name(*partName);
    if (*contentType == kWorkbook)
      types.workbook = name;
    else if (*contentType == kStyles)
      types.styles = name;
    else if (*contentType == kWorksheet)
      types.worksheet = name;
    else if (*contentType == kSharedStrings)
      types.sharedStrings = name;
    else if (*contentType == kRelationships) {
      if (!types.relationships) types.relationships.emplace();
      types.relationships->push_back(name);
    }
  }
  applyDefaults();
}

void ContentTypes::applyDefaults() {
  if (!types.workbook) types.workbook = std::string(DEFAULT_WORKBOOK_PATH);
  if (!types.relationships)
    types.relationships = std::vector<std::string>{relationshipsPartName(*types.workbook)};
}

std::string relationshipsPartName(std::string_view partName) {
  std::size_t slash = partName.rfind('/');
  std::string_view base = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
  std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash);
  if (dir.find_first_not_of('/') != std::string_view::npos) {
    while (!dir.empty() && dir.back() == '/')
      dir.remove_suffix(1);
  }
  std::string out(dir);
  out += "/_rels/";
  out += base;
  out += ".rels";
  return out;
}

}  // namespace gridwain
