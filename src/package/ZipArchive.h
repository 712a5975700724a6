#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/ByteSource.h"

struct zip;
struct zip_file;
struct zip_source;

namespace gridwain {

// One archive member opened for reading; inflates as it is read. Closed on destruction.
class ZipMember {
 public:
  ZipMember(zip_file* file, std::string name, std::uint64_t size);
  ~ZipMember();
  ZipMember(const ZipMember&) = delete;
  ZipMember& operator=(const ZipMember&) = delete;

  // Throws ZipError when the member is damaged.
  std::size_t read(char* buffer, std::size_t capacity);
  // The uncompressed size the archive records (0 when unknown): a hint, not a promise.
  std::uint64_t size() const { return size_; }
  ByteSource source() {
    return [this](char* buffer, std::size_t capacity) { return read(buffer, capacity); };
  }

 private:
  zip_file* file_;
  std::string name_;
  std::uint64_t size_;
};

// A ZIP archive opened read-only, from a path or a seekable stream.
class ZipArchive {
 public:
  // Both return null when the input cannot be opened as a ZIP archive. A path that names
  // a FIFO or a device is read to its end, as a stream is, rather than opened in place.
  static std::unique_ptr<ZipArchive> openPath(const std::string& path);
  static std::unique_ptr<ZipArchive> openStream(std::istream& stream);
  static std::unique_ptr<ZipArchive> adopt(zip* archive);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Index of the first member, in archive order, whose lower-cased name (decoded as the
  // ZIP format defines names) equals `lower_name`.
  std::optional<std::size_t> findLowercase(std::string_view lower_name) const;
  std::unique_ptr<ZipMember> open(std::size_t index) const;

 private:
  explicit ZipArchive(zip* archive);
  static std::unique_ptr<ZipArchive> openPipe(const std::string& path);

  std::unique_ptr<std::istream> owned_input_;  // what openPipe read, for as long as the archive reads it
  zip* archive_;
  struct NameHash {
    using is_transparent = void;  // lets a string_view look up a string key
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  std::vector<std::string> names_;
  // Lower-cased member name to the index of the first member of that name.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> lower_names_;
};

}  // namespace gridwain
