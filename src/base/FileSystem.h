#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "gridwain/errors.h"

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

// A file that would wait for its turn where a signal could not find it: refused, so that
// its conversion is done in its turn instead.
class TooManyHeldFiles : public OutputError {
 public:
  using OutputError::OutputError;
};

// A file written under a temporary name in its directory, created exclusively (so never
// through a link or into a FIFO), and renamed to `name` by commit(): readers see either
// the old file or the complete new one. Removed when destroyed uncommitted. `directory`
// (an open directory, or AT_FDCWD) must outlive it. Throws OutputError naming `shown`.
class PendingFile {
 public:
  // `heldForTurn`: the file waits for its turn once written (a conversion ahead of its
  // turn), and is refused rather than made where a signal would not find it.
  PendingFile(int directory, std::string name, std::string shown, bool heldForTurn = false);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file; the caller writes and closes it before commit().
  FileDescriptor create();
  void commit();

 private:
  std::optional<struct stat> replacedFile() const;
  void takeAccessOf(const struct stat& replaced, int file) const;

  int directory_;
  std::string name_;
  std::string shown_;
  std::string temporary_;  // empty until created, and again once committed or removed
  bool heldForTurn_;
  int liveSlot_ = -1;  // where removePendingFiles() finds it
};

// A directory made for outputs that are not in place yet: removePendingFiles() removes it,
// when empty, until it is let go, so that a run ended by a signal leaves no directory
// that it made for outputs ahead of their turn. The directory itself stays.
class PendingDirectory {
 public:
  // Makes the directory `path`; nothing when it exists already, and nothing with `error`
  // set when it cannot be made.
  static std::optional<PendingDirectory> make(const std::string& path, std::error_code& error);
  ~PendingDirectory();
  PendingDirectory(PendingDirectory&& other) noexcept;
  PendingDirectory& operator=(PendingDirectory&&) = delete;
  PendingDirectory(const PendingDirectory&) = delete;
  PendingDirectory& operator=(const PendingDirectory&) = delete;

  const std::string& path() const { return path_; }
  // From now on a signal leaves it where it is.
  void letGo() noexcept;

 private:
  explicit PendingDirectory(std::string path);

  std::string path_;
  int liveSlot_ = -1;
};

// Removes the temporary file of every PendingFile alive, then every PendingDirectory not
// let go that is empty then. Safe in a signal handler, so that a run ended by a signal
// leaves none behind.
void removePendingFiles() noexcept;

// Whether `name` is one this process gave a temporary file of its own: a directory walk
// that runs beside conversions ahead of their turn must not see their files.
bool isOwnTemporaryName(const std::string& name);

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
  bool regular;                  // a regular file
  bool directory;                // a directory
  bool link = false;             // a symbolic link (only where links are not followed)
  bool characterDevice = false;  // such as /dev/null
  bool fifo = false;
};
std::optional<FileStatus> fileStatus(const std::string& path);

// Which content a path leads to, following links, as far as the file system tells without
// reading it: the file, its size and the times of its last change. Two equal versions read
// the same bytes unless the file was written twice within the clock's resolution.
struct FileVersion {
  FileIdentity identity;
  off_t size;
  timespec modified;
  timespec changed;
  bool operator==(const FileVersion& other) const;
};
std::optional<FileVersion> fileVersion(const std::string& path);
// Opens the character device or FIFO `name` (relative to the open directory `directory`)
// for writing, in place, never blocking: a FIFO that no process reads (within a moment) is
// refused. Throws OutputError naming `shown`.
FileDescriptor openInPlace(int directory, const std::string& name, const std::string& shown);

// What `name`, relative to the open directory `directory`, itself is: links not followed.
std::optional<FileStatus> entryStatus(int directory, const std::string& name);

}  // namespace gridwain
