/*
 * Maps a sheet entry to its package part and opens it. resolve() trusts the entry's relationship
 * first and guesses by number only without one, checking each guess against the parts that other
 * sheets' relationships claim. whyMissing() walks the same choices again to word the failure.
 */
#include "convert/SheetPart.h"

#include "base/Text.h"

namespace gridwain {

std::optional<std::string> SheetPartResolver::relationshipPart(const SheetEntry& entry) const {
  if (!entry.relationId) return std::nullopt;
  auto rel = workbook_.relationships.find(*entry.relationId);
  if (!rel || !rel->target) return std::nullopt;
  // Targets are taken relative to /xl/, wherever the workbook part lies.
  const std::string& target = *rel->target;
  // Both "worksheets/sheet1.xml" and "xl/worksheets/sheet1.xml" become
  // "/xl/worksheets/sheet1.xml", the leading-slash form PackageParts expects.
  return target.starts_with("/xl/")  ? target
         : target.starts_with("xl/") ? "/" + target
                                     : "/xl/" + target;
}

bool SheetPartResolver::namedByRelationship(const std::string& name) const {
  // Gathered once over all sheets, so the workbook's sheets and relationships must not change
  // afterwards. Names are lower-cased because PackageParts::open ignores case too.
  if (!relatedParts_) {
    relatedParts_.emplace();
    for (std::size_t i = 0; i < workbook_.sheetCount(); ++i)
      if (auto part = relationshipPart(workbook_.sheet(i)))
        relatedParts_->insert(asciiLower(*part));
  }
  return relatedParts_->contains(asciiLower(name));
}

std::optional<SheetPart> SheetPartResolver::resolve(const SheetEntry& entry) const {
  auto attempt = [&](const std::string& name) -> std::optional<SheetPart> {
    if (auto member = parts_.open(name)) return SheetPart{name, std::move(member)};
    return std::nullopt;
  };
  // A relationship that names an absent part ends the search: trying the numbered names could pass
  // off other data as this sheet's.
  if (auto name = relationshipPart(entry)) return attempt(*name);
  // Only a part no other sheet claims: its data would go out under this sheet's name.
  auto fallback = [&](const std::string& name) -> std::optional<SheetPart> {
    if (namedByRelationship(name)) return std::nullopt;
    return attempt(name);
  };
  std::string n = std::to_string(entry.index);
  if (auto part = fallback("/xl/worksheets/sheet" + n + ".xml")) return part;
  if (auto part = fallback("/xl/worksheets/worksheet" + n + ".xml")) return part;
  // The content-types part carries no sheet number, so it is tried for the first sheet alone, and
  // still refused when a relationship claims it.
  if (entry.index == 1 && contentTypes_.types.worksheet)
    return fallback(*contentTypes_.types.worksheet);
  return std::nullopt;
}

std::string SheetPartResolver::whyMissing(const SheetEntry& entry) const {
  if (auto name = relationshipPart(entry))
    return "its relationship names the part " + shownPartName(*name) + ", which the archive lacks";
  std::string n = std::to_string(entry.index);
  // Reached only without a usable relationship; a numbered part that exists yet is claimed
  // explains why resolve() passed it over.
  for (const std::string& name :
       {"/xl/worksheets/sheet" + n + ".xml", "/xl/worksheets/worksheet" + n + ".xml"})
    if (parts_.contains(name) && namedByRelationship(name))
      return "it has no relationship to a part, and " + shownPartName(name) +
             " belongs to another sheet";
  return "it has no relationship to a part, and no worksheet part is numbered " + n;
}

}  // namespace gridwain
