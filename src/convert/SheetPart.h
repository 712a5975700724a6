#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "convert/PackageParts.h"
#include "package/ContentTypes.h"
#include "package/Workbook.h"
#include "package/ZipArchive.h"

namespace gridwain {

// A sheet's part as resolved, with its member open.
struct SheetPart {
  std::string name;
  std::unique_ptr<ZipMember> member;
};

// Finds the part of each sheet: through its relationship when it has a usable one; else
// by the numbered names, then (sheet 1) the last worksheet part listed. A numbered name
// that another sheet's relationship names belongs to that sheet and is never taken.
class SheetPartResolver {
 public:
  SheetPartResolver(const Workbook& workbook, const ContentTypes& contentTypes,
                    const PackageParts& parts)
      : workbook_(workbook), contentTypes_(contentTypes), parts_(parts) {}

  std::optional<SheetPart> resolve(const SheetEntry& entry) const;
  // Why resolve() found nothing for `entry`, in a few words.
  std::string whyMissing(const SheetEntry& entry) const;

 private:
  std::optional<std::string> relationshipPart(const SheetEntry& entry) const;
  bool namedByRelationship(const std::string& name) const;

  const Workbook& workbook_;
  const ContentTypes& contentTypes_;
  const PackageParts& parts_;
  // The lower-cased parts that sheets' relationships name; gathered on first need.
  mutable std::optional<std::unordered_set<std::string>> relatedParts_;
};

}  // namespace gridwain
