#include "package/Relationships.h"

#include "xml/XmlDocument.h"

namespace gridwain {

namespace {
std::optional<std::string> nonEmpty(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  return std::string(*value);
}
}  // namespace

void Relationships::parse(const ByteSource& source) {
  XmlDocument doc = XmlDocument::parse(source);
  const XmlElement& root = doc.root();
  // Matched by the name as written: a prefixed Relationships element is not seen.
  const XmlElement* container = root.qname == "Relationships" ? &root : nullptr;
  if (!container) {
    auto found = root.descendantsNamed("Relationships");
    if (found.empty()) return;
    container = found.front();
  }
  for (const XmlElement* rel : container->descendantsNamed("Relationship")) {
    auto id = rel->attribute("Id");
    if (!id) continue;
    relationships[std::string(*id)] = RelationshipEntry{nonEmpty(rel->attribute("Type")), nonEmpty(rel->attribute("Target"))};
  }
}

}  // namespace gridwain
