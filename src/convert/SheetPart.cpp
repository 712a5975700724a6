#include "convert/SheetPart.h"

namespace gridwain {

std::optional<SheetPart> resolveSheetPart(const SheetEntry& entry, int number,
                                          const Workbook& workbook,
                                          const ContentTypes& content_types,
                                          const PartOpener& open) {
  auto attempt = [&](const std::string& name) -> std::optional<SheetPart> {
    if (auto member = open(name)) return SheetPart{name, std::move(member)};
    return std::nullopt;
  };
  if (entry.relation_id) {
    auto rel = workbook.relationships.find(*entry.relation_id);
    if (rel && rel->target) {
      // Targets are taken relative to /xl/, wherever the workbook part lies.
      const std::string& target = *rel->target;
      std::string name = target.starts_with("/xl/")  ? target
                         : target.starts_with("xl/") ? "/" + target
                                                     : "/xl/" + target;
      return attempt(name);
    }
  }
  std::string n = std::to_string(number);
  if (auto part = attempt("/xl/worksheets/sheet" + n + ".xml")) return part;
  if (auto part = attempt("/xl/worksheets/worksheet" + n + ".xml")) return part;
  if (number == 1 && content_types.types.worksheet) return attempt(*content_types.types.worksheet);
  return std::nullopt;
}

}  // namespace gridwain
