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
  for (const XmlElement* override_ : doc.root().descendantsLike("Override")) {
    auto content_type = override_->attribute("ContentType");
    auto part_name = override_->attribute("PartName");
    if (!content_type || !part_name) continue;
    std::string name(*part_name);
    if (*content_type == kWorkbook)
      types.workbook = name;
    else if (*content_type == kStyles)
      types.styles = name;
    else if (*content_type == kWorksheet)
      types.worksheet = name;
    else if (*content_type == kSharedStrings)
      types.shared_strings = name;
    else if (*content_type == kRelationships) {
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

std::string relationshipsPartName(std::string_view part_name) {
  std::size_t slash = part_name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
  std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : part_name.substr(0, slash);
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
