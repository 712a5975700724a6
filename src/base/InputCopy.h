#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/FileSystem.h"
#include "gridwain/errors.h"

namespace gridwain {

// Whether the input `name` is standard input: "-".
inline bool isStandardInput(const std::string& name) {
  return name == "-";
}

// Whether `name` has to be copied before it can be read as a workbook: "-" (standard
// input), or a path that exists and is neither a regular file nor a directory.
bool needsCopy(const std::string& name);

// Opens the input `name` for reading: "-" is standard input. Throws InputError.
FileDescriptor openInput(const std::string& name);

// A read-only, seekable stream buffer over bytes held elsewhere.
class MemoryStreamBuffer : public std::streambuf {
 public:
  MemoryStreamBuffer(const char* data, std::size_t size);

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

// The whole of an input without random access (standard input, a pipe, a FIFO, a device),
// as the seekable stream a ZIP archive needs: read into memory up to `memoryLimit` bytes,
// beyond that into a temporary file under $TMPDIR (or /tmp) that is unlinked as soon as it
// is created, so that it is gone however the run ends, then mapped. An input longer than
// `sizeLimit` (one without end, such as /dev/zero) is refused. Throws InputError naming
// the input as given ("-": standard input).
class InputCopy {
 public:
  static constexpr std::size_t kMemoryLimit = std::size_t{64} << 20;
  // Far above any real workbook, which is rarely more than a few hundred MiB.
  static constexpr std::size_t kSizeLimit = std::size_t{1} << 30;

  InputCopy(FileDescriptor input, const std::string& name, std::size_t memoryLimit = kMemoryLimit,
            std::size_t sizeLimit = kSizeLimit);
  ~InputCopy();
  InputCopy(const InputCopy&) = delete;
  InputCopy& operator=(const InputCopy&) = delete;

  std::istream& stream() { return stream_; }
  std::string_view bytes() const;

 private:
  void spill(int input, const std::string& name, std::size_t sizeLimit);

  std::string memory_;
  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::optional<MemoryStreamBuffer> buffer_;
  std::istream stream_{nullptr};
};

}  // namespace gridwain
