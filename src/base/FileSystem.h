#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace gridwain {

// An open file descriptor, closed on destruction.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Creates or empties the file `name` for writing, relative to the open directory
// `directory` (AT_FDCWD: the working directory). With `refuse_link` a symbolic link in its
// place is refused rather than written through. Throws OutputError naming `shown`.
FileDescriptor createOutputFile(int directory, const std::string& name, const std::string& shown,
                                bool refuse_link);

// Whether `path` names a directory, following links.
bool isDirectory(const std::string& path);

// Whether `path` itself is a symbolic link.
bool isSymbolicLink(const std::string& path);

// What a path leads to, following links: one file however it is reached.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return static_cast<std::size_t>(id.device) * 1000003u ^ static_cast<std::size_t>(id.inode);
  }
};

// The kind of file a path leads to, following links; absent when it leads nowhere.
struct FileStatus {
  FileIdentity identity;
  bool regular;    // a regular file
  bool directory;  // a directory
};
std::optional<FileStatus> fileStatus(const std::string& path);

}  // namespace gridwain
