#include "convert/PackageParts.h"

#include <utility>

#include "base/Text.h"

namespace gridwain {

std::optional<std::size_t> PackageParts::find(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  std::string lower = asciiLower(std::string_view(name).substr(1));
  if (auto index = archive_->findLowercase(lower)) return index;
  return archive_->findUnusual(lower);
}

std::unique_ptr<ZipMember> PackageParts::open(const std::optional<std::string>& name) const {
  if (!name) return nullptr;
  auto index = find(*name);
  if (!index) return nullptr;
  return archive_->open(*index);
}

ByteSourceOpener PackageParts::reopenable(std::unique_ptr<ZipMember>& member,
                                          const std::string& name) const {
  return [this, &member, name, reopen = false]() mutable {
    if (std::exchange(reopen, true)) {
      member.reset();  // closed first: one member at a time reads the archive
      member = open(name);
    }
    return member->source();
  };
}

}  // namespace gridwain
