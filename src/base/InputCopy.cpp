/*
 * Turns an input that cannot seek into a seekable stream by reading it to its end first. The
 * InputCopy constructor collects chunks in memory_ and, if they near the memory limit, hands over
 * to spill(), which moves everything to an unlinked temporary file and maps it. bytes() then gives
 * whichever copy is in use, and a MemoryStreamBuffer over it serves stream(). Failures of the
 * system calls and inputs over the size limit end in an InputError.
 */
#include "base/InputCopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gridwain {

namespace {

std::string shownName(const std::string& name) {
  return name == "-" ? std::string("standard input") : name;
}

// Reads errno, so it has to be called before another call can change it.
std::string readError(const std::string& name, const std::string& what) {
  return shownName(name) + ": " + what + ": " + std::strerror(errno);
}

// Reads up to `size` bytes; fewer only at the end of the input.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& name) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw InputError(readError(name, "cannot read"));
  }
}

// A write may take only part of the bytes, so the loop drops what was written and goes on with the
// rest.
void writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(readError(name, "cannot copy into a temporary file"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A size equal to the limit still passes. The message gives whole MiB, so a limit of 1 GiB is
// shown as 1024.
void checkSize(std::size_t size, std::size_t sizeLimit, const std::string& name) {
  if (size > sizeLimit)
    throw InputError(shownName(name) + ": longer than " + std::to_string(sizeLimit >> 20) +
                     " MiB, the most an input read as a stream may hold; give it as a file");
}

// A temporary file that has no name from the start: nothing is left behind, whatever ends the run.
FileDescriptor anonymousTemporaryFile(const std::string& name) {
  // An empty TMPDIR counts as unset.
  const char* directory = std::getenv("TMPDIR");
  std::string path =
      std::string(directory && *directory ? directory : "/tmp") + "/gridwain-input-XXXXXX";
  // mkostemp writes the name it chose into `path`, which is what unlink then removes; the open
  // descriptor keeps the file's contents alive.
  FileDescriptor file(::mkostemp(path.data(), O_CLOEXEC));
  if (!file.valid()) throw InputError(readError(name, "cannot create a temporary file for it"));
  ::unlink(path.c_str());
  return file;
}

}  // namespace

bool needsCopy(const std::string& name) {
  if (isStandardInput(name)) return true;
  struct stat status;
  // A path that stat cannot examine gives false, so no error is reported here.
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

FileDescriptor openInput(const std::string& name) {
  // Standard input is duplicated, so that closing the returned descriptor leaves the process's own
  // one open.
  FileDescriptor input(isStandardInput(name) ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                             : ::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) throw InputError(readError(name, "cannot open"));
  return input;
}

MemoryStreamBuffer::MemoryStreamBuffer(const char* data, std::size_t size) {
  char* begin = const_cast<char*>(data);  // the get area is never written through
  setg(begin, begin, begin + size);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekoff(off_type offset,
                                                         std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = direction == std::ios_base::beg   ? 0
                  : direction == std::ios_base::cur ? gptr() - eback()
                                                    : egptr() - eback();
  // The end itself is a valid target. In 100 bytes, an offset of -22 from the end gives 78, while
  // 101 from the start fails and leaves the position unchanged.
  off_type target = base + offset;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekpos(pos_type position,
                                                         std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

InputCopy::InputCopy(FileDescriptor input, const std::string& name, std::size_t memoryLimit,
                     std::size_t sizeLimit) {
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    // Spilled before the next chunk would pass the limit, so the string never grows (and
    // copies itself) beyond it.
    if (memory_.size() + kChunk > memoryLimit) {
      // The end shows only as a read of 0 bytes, so an input of exactly the memory limit, 64 MiB
      // by default, is spilled too.
      spill(input.get(), name, sizeLimit);
      break;
    }
    std::size_t have = memory_.size();
    memory_.resize(have + kChunk);
    std::size_t got = readSome(input.get(), memory_.data() + have, kChunk, name);
    // Cuts off the part of the chunk that the read did not fill, which is all of it at the end of
    // the input.
    memory_.resize(have + got);
    if (got == 0) break;
    checkSize(memory_.size(), sizeLimit, name);
  }
  // Set up only now that the bytes have their final place: growing or spilling memory_ earlier
  // would leave the buffer's pointers dangling.
  buffer_.emplace(bytes().data(), bytes().size());
  stream_.rdbuf(&*buffer_);
}

InputCopy::~InputCopy() {
  if (mapped_) ::munmap(mapped_, mappedSize_);
}

std::string_view InputCopy::bytes() const {
  return mapped_ ? std::string_view(static_cast<const char*>(mapped_), mappedSize_)
                 : std::string_view(memory_);
}

// Moves what was read to a temporary file, copies the rest of the input after it, and
// maps the whole.
void InputCopy::spill(int input, const std::string& name, std::size_t sizeLimit) {
  FileDescriptor file = anonymousTemporaryFile(name);
  writeAll(file.get(), memory_, name);
  std::size_t total = memory_.size();
  std::string chunk(1 << 20, '\0');
  while (std::size_t got = readSome(input, chunk.data(), chunk.size(), name)) {
    total += got;
    // Checked before the write, so the temporary file never grows past the limit.
    checkSize(total, sizeLimit, name);
    writeAll(file.get(), std::string_view(chunk.data(), got), name);
  }
  // The swap frees the string's memory, which clear() could keep; the file holds those bytes by
  // now.
  std::string().swap(memory_);
  // The mapping remains valid after `file` is closed on return, and the destructor unmaps it.
  void* mapped = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (mapped == MAP_FAILED) throw InputError(readError(name, "cannot map its temporary copy"));
  mapped_ = mapped;
  mappedSize_ = total;
}

}  // namespace gridwain
