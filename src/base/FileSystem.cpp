#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gridwain/errors.h"

namespace gridwain {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor createOutputFile(int directory, const std::string& name, const std::string& shown,
                                bool refuse_link) {
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (refuse_link ? O_NOFOLLOW : 0);
  FileDescriptor file(::openat(directory, name.c_str(), flags, 0666));
  if (file.valid()) return file;
  if (errno == ELOOP && refuse_link)
    throw OutputError("refusing to write " + shown + ": it is a symbolic link");
  throw OutputError("cannot open " + shown + ": " + std::strerror(errno));
}

bool isDirectory(const std::string& path) {
  auto status = fileStatus(path);
  return status && status->directory;
}

bool isSymbolicLink(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<FileStatus> fileStatus(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStatus{
      {status.st_dev, status.st_ino}, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

}  // namespace gridwain
