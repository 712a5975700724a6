#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "base/ByteSource.h"
#include "base/FailureContext.h"
#include "base/Stop.h"
#include "package/ZipArchive.h"

namespace gridwain {

// The parts of one open package: found by part name and read by the part readers, each
// failure naming the part.
class PackageParts {
 public:
  // Once a stop is requested through `stop`, every read of a part throws ConversionStopped:
  // a large table is stopped as it loads, a sheet as it is converted.
  PackageParts(std::unique_ptr<ZipArchive> archive, std::stop_token stop);

  // The member of part `name` (given with its leading "/"), or null. Compared without
  // regard to letter case; only when no member matches so is a member stored with a
  // leading "/" or backslash separators taken.
  std::unique_ptr<ZipMember> open(const std::optional<std::string>& name) const;
  bool contains(const std::string& name) const { return find(name).has_value(); }

  // Opens the part `name` for reading from its start, as often as called: the first time
  // `member`, already open, and afterwards a fresh one in its place. What it reads counts
  // against the budget of the conversion, which throws DataError once it is spent.
  ByteSourceOpener reopenable(std::unique_ptr<ZipMember>& member, const std::string& name) const;
  // Starts the budget of one conversion afresh.
  void startConversion() { inflated_ = 0; }

  // How often a part is read: once a workbook, or once for each sheet entry that names it,
  // which counts against the budget of the conversion as the sheet's own reads do.
  enum class Reading { once, perSheet };

  // A reader of class `Reader` filled from the part, or empty when there is no such part.
  template <class Reader>
  Reader parse(const std::optional<std::string>& name, Reading reading = Reading::once) const {
    Reader reader;
    if (!name) return reader;
    inPart(*name, [&] {
      auto member = open(name);
      if (!member) return;
      // Counting asks for the stop too.
      reader.parse(reading == Reading::perSheet ? counted(member->source())
                                                : stoppable(member->source()));
    });
    return reader;
  }

  // Runs `action`, naming the part in a failure that leaves it, and turning an exhausted
  // memory into a DataError that names it.
  template <class Action>
  void inPart(const std::string& name, Action&& action) const {
    withContext({.part = shownPartName(name)}, [&] {
      try {
        action();
      } catch (const std::bad_alloc&) {
        throw DataError("too large to convert in the memory available");
      }
    });
  }

 private:
  std::optional<std::size_t> find(const std::string& name) const;
  void account(std::size_t bytes) const;
  ByteSource counted(ByteSource source) const;
  ByteSource stoppable(ByteSource source) const {
    return [this, source = std::move(source)](char* buffer, std::size_t capacity) {
      throwIfStopped(stop_);
      return source(buffer, capacity);
    };
  }

  std::unique_ptr<ZipArchive> archive_;
  // Sheets read their parts a few times each (the pass for merged cells and links, the
  // rows); sheets that share one part would read it once each, so that a small archive
  // could take hours. Bounded by a multiple of what one pass over the members inflates.
  std::uint64_t budget_;
  mutable std::atomic<std::uint64_t> inflated_{0};
  std::stop_token stop_;
};

}  // namespace gridwain
