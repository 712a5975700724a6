/*
 * Looks up and opens package members by part name and meters what the counted readers inflate.
 * Bytes from reopenable() and from per-sheet parses go through counted() into one running total,
 * which account() checks against a budget fixed at construction and which startConversion() sets
 * back to zero.
 */
#include "convert/PackageParts.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "base/Text.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

constexpr std::uint64_t kPassesPerConversion = 8;
constexpr std::uint64_t kLeastBudget = std::uint64_t{64} << 20;

}  // namespace

// The budget reads archive_, so archive_ must stay declared before budget_. Capping the compressed
// size at UINT64_MAX >> 14 keeps the product from wrapping for factors up to 2^14.
PackageParts::PackageParts(std::unique_ptr<ZipArchive> archive, std::stop_token stop)
    : archive_(std::move(archive)),
      budget_(std::max(kLeastBudget, kPassesPerConversion * kDeflateRatio *
                                         std::min(archive_->compressedBytes(), UINT64_MAX >> 14))),
      stop_(std::move(stop)) {}

std::optional<std::size_t> PackageParts::find(const std::string& name) const {
  // substr(1) would throw on an empty name.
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
  // The opener holds `member` by reference, so the caller's pointer must outlive it.
  return [this, &member, name, reopen = false]() mutable {
    if (std::exchange(reopen, true)) {
      member.reset();  // closed first: one member at a time reads the archive
      member = open(name);
    }
    return counted(member->source());
  };
}

ByteSource PackageParts::counted(ByteSource source) const {
  return [this, source = std::move(source)](char* buffer, std::size_t capacity) {
    std::size_t n = source(buffer, capacity);
    account(n);
    return n;
  };
}

void PackageParts::account(std::size_t bytes) const {
  throwIfStopped(stop_);
  // fetch_add returns the total before this read, hence the second `+ bytes`; landing exactly on
  // the budget still passes.
  if (inflated_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= budget_) return;
  throw DataError("the sheets inflate to more than " +
                  std::to_string(kPassesPerConversion * kDeflateRatio) +
                  " times the archive's compressed data (do several sheets share one part?)");
}

}  // namespace gridwain
