#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "gridwain/errors.h"

namespace gridwain {

FileDescriptor::~FileDescriptor() {
  // A negative value marks an empty or moved-from object, which owns nothing to close.
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A name no other writer picks: the process, a counter and the clock.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  char name[64];
  std::snprintf(name, sizeof name, ".gridwain-%ld-%u-%llx.tmp", static_cast<long>(::getpid()),
                counter++, static_cast<unsigned long long>(clock) & 0xffffffu);
  return name;
}

// Every temporary name this process created, kept after the file is gone: a walk that read
// the name just before the file went must still know it. One entry per output written.
class OwnTemporaries {
 public:
  void add(const std::string& name) {
    std::scoped_lock lock(mutex_);
    names_.insert(name);
  }
  void remove(const std::string& name) {
    std::scoped_lock lock(mutex_);
    names_.erase(name);
  }
  bool contains(const std::string& name) {
    std::scoped_lock lock(mutex_);
    return names_.contains(name);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> names_;
};

OwnTemporaries& ownTemporaries() {
  static OwnTemporaries names;
  return names;
}

// Files or directories to remove when a signal ends the run, in fixed slots that the
// handler reads without a lock or an allocation: a slot's directory and name are written
// before it is published, and it is withdrawn before they are let go. One that finds
// every slot taken is left to its destructor alone.
template <std::size_t kSlots, std::size_t kNameBytes>
class LiveNames {
 public:
  // A slot for `name`, taken only when `leaveFree` slots stay free for others; -1 when
  // there is none to take.
  int add(int directory, const std::string& name, std::size_t leaveFree = 0) noexcept {
    if (name.size() >= kNameBytes) return -1;
    if (used_.fetch_add(1) + 1 + leaveFree > kSlots) {
      used_.fetch_sub(1);
      return -1;
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[i];
      int free = kFree;
      if (!slot.state.compare_exchange_strong(free, kWriting, std::memory_order_acquire)) continue;
      slot.directory = directory;
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
      slot.state.store(kPublished, std::memory_order_release);
      return static_cast<int>(i);
    }
    used_.fetch_sub(1);  // the count said one was free: a slot freed while it was sought
    return -1;
  }
  void remove(int i) noexcept {
    if (i < 0) return;
    slots_[static_cast<std::size_t>(i)].state.store(kFree, std::memory_order_release);
    used_.fetch_sub(1);
  }
  // `flags` as unlinkat takes them: AT_REMOVEDIR removes directories, when empty.
  void unlinkAll(int flags) noexcept {
    for (Slot& slot : slots_)
      if (slot.state.load(std::memory_order_acquire) == kPublished)
        ::unlinkat(slot.directory, slot.name, flags);
  }

 private:
  static constexpr int kFree = 0, kWriting = 1, kPublished = 2;
  struct Slot {
    std::atomic<int> state{kFree};
    int directory = AT_FDCWD;
    char name[kNameBytes] = {};
  };
  Slot slots_[kSlots];
  std::atomic<std::size_t> used_{0};
};

// Temporary file names are short; the directories made ahead of their turn (one per
// conversion ahead) are few, each a whole path.
constinit LiveNames<64, 64> liveTemporaries;
// The slots a file held for its turn leaves to the files written in turn, one a thread.
constexpr std::size_t kSlotsLeftByHeldFiles = 8;
constinit LiveNames<16, PATH_MAX> liveDirectories;

// The files and directories being made that removePendingFiles() must find, and whether it
// has begun: it waits for those being made, and none is begun after it began.
constinit std::atomic<int> beingMade{0};
constinit std::atomic<bool> ending{false};

// Around making a file or directory and publishing it in its slot. Once the removal has
// begun, the run is ending: the thread making one waits for its end instead.
class Making {
 public:
  Making() noexcept {
    beingMade.fetch_add(1);
    if (!ending.load()) return;
    beingMade.fetch_sub(1);
    for (;;)
      ::pause();
  }
  ~Making() { beingMade.fetch_sub(1); }
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;
};

}  // namespace

void removePendingFiles() noexcept {
  ending.store(true);
  // Up to 50 ms for those being made, which a signal handled on the thread making one
  // would wait for in vain.
  for (int wait = 0; wait < 50 && beingMade.load() > 0; ++wait) {
    timespec millisecond{0, 1'000'000};
    ::nanosleep(&millisecond, nullptr);
  }
  liveTemporaries.unlinkAll(0);
  liveDirectories.unlinkAll(AT_REMOVEDIR);
}

std::optional<PendingDirectory> PendingDirectory::make(const std::string& path,
                                                       std::error_code& error) {
  Making making;
  PendingDirectory made(path);
  if (::mkdir(path.c_str(), 0777) == 0) return made;
  if (errno != EEXIST) error.assign(errno, std::generic_category());
  return std::nullopt;
}

PendingDirectory::PendingDirectory(std::string path)
    : path_(std::move(path)), liveSlot_(liveDirectories.add(AT_FDCWD, path_)) {}

PendingDirectory::~PendingDirectory() {
  letGo();
}

PendingDirectory::PendingDirectory(PendingDirectory&& other) noexcept
    : path_(std::move(other.path_)), liveSlot_(std::exchange(other.liveSlot_, -1)) {}

void PendingDirectory::letGo() noexcept {
  liveDirectories.remove(std::exchange(liveSlot_, -1));
}

bool isOwnTemporaryName(const std::string& name) {
  return ownTemporaries().contains(name);
}

PendingFile::PendingFile(int directory, std::string name, std::string shown, bool heldForTurn)
    : directory_(directory),
      name_(std::move(name)),
      shown_(std::move(shown)),
      heldForTurn_(heldForTurn) {}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  liveTemporaries.remove(liveSlot_);
}

FileDescriptor PendingFile::create() {
  std::optional<struct stat> replaced = replacedFile();
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    // Known before it exists, so that no listing can see it unknown.
    ownTemporaries().add(name);
    std::optional<Making> making(std::in_place);
    FileDescriptor file(::openat(directory_, name.c_str(), kFlags, 0666));
    if (file.valid()) {
      temporary_ = std::move(name);
      liveSlot_ =
          liveTemporaries.add(directory_, temporary_, heldForTurn_ ? kSlotsLeftByHeldFiles : 0);
      making.reset();
      // A file that a signal could not find must not wait for its turn: the caller writes
      // it in its turn instead. The temporary file goes with this PendingFile.
      if (liveSlot_ < 0 && heldForTurn_)
        throw TooManyHeldFiles("cannot hold " + shown_ + " for its turn: too many outputs held");
      if (replaced) takeAccessOf(*replaced, file.get());
      return file;
    }
    making.reset();
    int error = errno;
    ownTemporaries().remove(name);  // another's file, or none
    errno = error;
    if (errno != EEXIST) break;
  }
  throw OutputError("cannot create a file beside " + shown_ + ": " + std::strerror(errno));
}

// The regular file the output replaces. Writing it in place would need the right to write
// it, so a file the user may not write is refused as in place, not replaced by a rename.
std::optional<struct stat> PendingFile::replacedFile() const {
  struct stat status;
  if (::fstatat(directory_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode))
    return std::nullopt;
  if (::faccessat(directory_, name_.c_str(), W_OK, AT_EACCESS) != 0)
    throw OutputError("cannot write " + shown_ + ": " + std::strerror(errno));
  return status;
}

// The new file gets the permissions of the one it replaces, not the umask's, so that a
// private file stays private; root, who may, also keeps its owner.
void PendingFile::takeAccessOf(const struct stat& replaced, int file) const {
  // Best effort: where the file system keeps no owners, the permissions still hold.
  if (::geteuid() == 0 && ::fchown(file, replaced.st_uid, replaced.st_gid) != 0) errno = 0;
  if (::fchmod(file, replaced.st_mode & 0777) != 0)
    throw OutputError("cannot write " + shown_ + ": " + std::strerror(errno));
}

void PendingFile::commit() {
  if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0)
    throw OutputError("cannot write " + shown_ + ": " + std::strerror(errno));
  temporary_.clear();
  liveTemporaries.remove(std::exchange(liveSlot_, -1));
}

bool isDirectory(const std::string& path) {
  auto status = fileStatus(path);
  return status && status->directory;
}

bool isSymbolicLink(const std::string& path) {
  struct stat status;
  // lstat looks at the link itself, so a dangling link still counts; stat would fail on it.
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<FileStatus> fileStatus(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStatus{
      {status.st_dev, status.st_ino}, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool FileVersion::operator==(const FileVersion& other) const {
  return identity == other.identity && size == other.size && sameTime(modified, other.modified) &&
         sameTime(changed, other.changed);
}

std::optional<FileVersion> fileVersion(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileVersion{
      {status.st_dev, status.st_ino}, status.st_size, status.st_mtim, status.st_ctim};
}

FileDescriptor openInPlace(int directory, const std::string& name, const std::string& shown) {
  // Not blocking on the open, and never taken as the controlling terminal.
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  // A reader starting at the same time as the run is given a moment to open its end.
  constexpr int kAttempts = 20;
  constexpr auto kPause = std::chrono::milliseconds(10);
  for (int attempt = 1;; ++attempt) {
    FileDescriptor file(::openat(directory, name.c_str(), kFlags));
    if (file.valid() && ::fcntl(file.get(), F_SETFL, O_WRONLY) == 0) return file;
    if (file.valid() || errno != ENXIO)
      throw OutputError("cannot open " + shown + ": " + std::strerror(errno));
    if (attempt == kAttempts)
      throw OutputError("refusing to write " + shown + ": it is a FIFO that no process reads");
    std::this_thread::sleep_for(kPause);
  }
}

std::optional<FileStatus> entryStatus(int directory, const std::string& name) {
  struct stat status;
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileStatus{{status.st_dev, status.st_ino}, S_ISREG(status.st_mode),
                    S_ISDIR(status.st_mode),        S_ISLNK(status.st_mode),
                    S_ISCHR(status.st_mode),        S_ISFIFO(status.st_mode)};
}

}  // namespace gridwain
