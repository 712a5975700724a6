#include "cli/WorkbookInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string_view>
#include <utility>

#include "cli/CommandLineErrors.h"

namespace gridwain {

namespace {

// An open file descriptor, closed on destruction.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A read-only, seekable stream buffer over bytes held elsewhere.
class MemoryStreamBuffer : public std::streambuf {
 public:
  MemoryStreamBuffer(const char* data, std::size_t size) {
    char* begin = const_cast<char*>(data);  // the get area is never written through
    setg(begin, begin, begin + size);
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = direction == std::ios_base::beg ? 0
                    : direction == std::ios_base::cur ? gptr() - eback()
                                                      : egptr() - eback();
    off_type target = base + offset;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

std::string readError(const std::string& name, const std::string& what) {
  return (name == "-" ? std::string("standard input") : name) + ": " + what + ": " + std::strerror(errno);
}

Descriptor openInput(const std::string& name) {
  if (name == "-") return Descriptor(::dup(STDIN_FILENO));
  return Descriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
}

// Reads up to `size` bytes; fewer only at the end of the input.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& name) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw InputError(readError(name, "cannot read"));
  }
}

void writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(readError(name, "cannot copy into a temporary file"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A temporary file that has no name from the start: nothing is left behind, whatever ends the run.
Descriptor anonymousTemporaryFile(const std::string& name) {
  const char* directory = std::getenv("TMPDIR");
  std::string path = std::string(directory && *directory ? directory : "/tmp") + "/gridwain-input-XXXXXX";
  Descriptor file(::mkostemp(path.data(), O_CLOEXEC));
  if (file.get() < 0) throw InputError(readError(name, "cannot create a temporary file for it"));
  ::unlink(path.c_str());
  return file;
}

}  // namespace

// The copied bytes, in memory or mapped from the temporary file, as a seekable stream.
class CopiedInput {
 public:
  CopiedInput(const std::string& name, std::size_t memory_limit) {
    Descriptor input = openInput(name);
    if (input.get() < 0) throw InputError(readError(name, "cannot open"));
    constexpr std::size_t kChunk = 1 << 16;
    for (;;) {
      std::size_t have = memory_.size();
      memory_.resize(have + kChunk);
      std::size_t got = readSome(input.get(), memory_.data() + have, kChunk, name);
      memory_.resize(have + got);
      if (got == 0) break;
      if (memory_.size() > memory_limit) {
        spill(input.get(), name);
        break;
      }
    }
    buffer_.emplace(view().data(), view().size());
    stream_.rdbuf(&*buffer_);
  }
  ~CopiedInput() {
    if (mapped_) ::munmap(mapped_, mapped_size_);
  }
  CopiedInput(const CopiedInput&) = delete;
  CopiedInput& operator=(const CopiedInput&) = delete;

  std::istream& stream() { return stream_; }

 private:
  std::string_view view() const {
    return mapped_ ? std::string_view(static_cast<const char*>(mapped_), mapped_size_) : std::string_view(memory_);
  }

  // Moves what was read to a temporary file, copies the rest of the input after it, and
  // maps the whole.
  void spill(int input, const std::string& name) {
    Descriptor file = anonymousTemporaryFile(name);
    writeAll(file.get(), memory_, name);
    std::size_t total = memory_.size();
    std::string chunk(1 << 20, '\0');
    while (std::size_t got = readSome(input, chunk.data(), chunk.size(), name)) {
      writeAll(file.get(), std::string_view(chunk.data(), got), name);
      total += got;
    }
    std::string().swap(memory_);
    void* mapped = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED) throw InputError(readError(name, "cannot map its temporary copy"));
    mapped_ = mapped;
    mapped_size_ = total;
  }

  std::string memory_;
  void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::optional<MemoryStreamBuffer> buffer_;
  std::istream stream_{nullptr};
};

bool needsCopy(const std::string& name) {
  if (name == "-") return true;
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

WorkbookInput::WorkbookInput(const std::string& name, const ConverterOptions& options, std::size_t memory_limit) {
  if (!needsCopy(name)) {
    book_.emplace(name, options);
    return;
  }
  copy_ = std::make_unique<CopiedInput>(name, memory_limit);
  book_.emplace(copy_->stream(), options, name);
}

WorkbookInput::~WorkbookInput() = default;

}  // namespace gridwain
