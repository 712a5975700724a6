#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "package/ContentTypes.h"
#include "package/Workbook.h"
#include "package/ZipArchive.h"

namespace gridwain {

// A sheet's part as resolved, with its member open.
struct SheetPart {
  std::string name;
  std::unique_ptr<ZipMember> member;
};

using PartOpener = std::function<std::unique_ptr<ZipMember>(const std::string& name)>;

// Finds and opens the part of sheet `number`: through its relationship when it has a
// usable one, else by the numbered names, else (sheet 1) the last worksheet part listed.
std::optional<SheetPart> resolveSheetPart(const SheetEntry& entry, int number,
                                          const Workbook& workbook,
                                          const ContentTypes& content_types,
                                          const PartOpener& open);

}  // namespace gridwain
