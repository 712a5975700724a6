#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ByteSource.h"
#include "base/InputCopy.h"

#include <zip.h>

namespace gridwain {

class RawInflater;
class ReadAhead;

// One archive member opened for reading; inflates as it is read. Deflated members are
// inflated with ISA-L from their raw data, which libzip hands over, and large ones on a
// second thread ahead of the reader; other methods, and members ISA-L finds fault with,
// are read by libzip, which fails them as it always did. Closed on destruction.
// The most raw deflate inflates a byte to. Every member is held to it, whatever its
// method (bzip2 inflates a byte to a million), so that one pass over the members inflates
// at most this many times the archive's compressed data.
constexpr std::uint64_t kDeflateRatio = 1032;

class ZipMember {
 public:
  ZipMember(zip* archive, std::mutex& archiveLock, std::size_t index, std::string name);
  ~ZipMember();
  ZipMember(const ZipMember&) = delete;
  ZipMember& operator=(const ZipMember&) = delete;

  // Throws ZipError when the member is damaged, or inflates past kDeflateRatio times its
  // compressed size.
  std::size_t read(char* buffer, std::size_t capacity);
  // The uncompressed size the archive records, which the data need not match.
  std::uint64_t recordedSize() const { return size_; }
  ByteSource source() {
    return [this](char* buffer, std::size_t capacity) { return read(buffer, capacity); };
  }

 private:
  zip_file* openFile(zip_flags_t flags);
  std::size_t readHere(char* buffer, std::size_t capacity);
  std::size_t inflate(char* buffer, std::size_t capacity);
  std::size_t readThroughLibzip(char* buffer, std::size_t capacity);
  void switchToLibzip();

  zip* archive_;
  std::mutex& archiveLock_;  // libzip calls on one archive must not overlap
  std::size_t index_;
  std::string name_;
  zip_file* file_ = nullptr;
  std::unique_ptr<RawInflater> inflater_;
  std::uint64_t delivered_ = 0;           // bytes the inflater handed out
  std::uint64_t size_ = 0;                // the uncompressed size the archive records
  std::uint64_t mostBytes_ = UINT64_MAX;  // what the member may inflate to
  std::uint64_t read_ = 0;                // bytes handed out
  std::unique_ptr<ReadAhead> ahead_;
};

// A ZIP archive opened read-only, from a path or a seekable stream.
class ZipArchive {
 public:
  // Both return null when the input cannot be opened as a ZIP archive. A path without
  // random access ("-" for standard input, a FIFO, a device) is read to its end, as a
  // stream is, rather than opened in place (see InputCopy, whose InputError a failed open
  // or read throws). When null, `whyNot` (if given) says why, as InputDiagnosis words it.
  static std::unique_ptr<ZipArchive> openPath(const std::string& path,
                                              std::string* whyNot = nullptr);
  static std::unique_ptr<ZipArchive> openStream(std::istream& stream);
  // `size`: the bytes of the archive, when known.
  static std::unique_ptr<ZipArchive> adopt(zip* archive, std::optional<std::uint64_t> size);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Index of the first member, in archive order, whose lower-cased name (decoded as the
  // ZIP format defines names) equals `lowerName`.
  std::optional<std::size_t> findLowercase(std::string_view lowerName) const;
  // The same among the members stored with backslash separators or a leading "/", as some
  // producers write them, compared as if stored the usual way.
  std::optional<std::size_t> findUnusual(std::string_view lowerName) const;
  // Throws ZipError when the members' data overlap (see sharedData_).
  std::unique_ptr<ZipMember> open(std::size_t index) const;
  // The members' compressed sizes added up: one pass over the members inflates at most
  // deflate's ratio of it.
  std::uint64_t compressedBytes() const { return compressed_; }

 private:
  ZipArchive(zip* archive, std::optional<std::uint64_t> size);
  static std::unique_ptr<ZipArchive> openPipe(const std::string& path, std::string* whyNot);

  std::unique_ptr<InputCopy>
      ownedInput_;  // what openPipe read, for as long as the archive reads it
  zip* archive_;
  mutable std::mutex lock_;
  // Whether the members' compressed sizes add up to more than the archive holds: their data
  // then overlap (many directory entries over one stream), and reading every member would
  // inflate the same bytes again and again. With the members apart, the bytes inflated in
  // one pass over them stay within deflate's own ratio of the archive's size.
  bool sharedData_ = false;
  std::uint64_t compressed_ = 0;

  struct NameHash {
    using is_transparent = void;  // lets a string_view look up a string key
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  std::vector<std::string> names_;
  // Lower-cased member name to the index of the first member of that name.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> lowerNames_;
  // The same for the names stored in an unusual form, by their usual form.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> unusualNames_;
};

}  // namespace gridwain
