#include "base/FileSystem.h"

#include <sys/stat.h>

namespace gridwain {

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
  return FileStatus{{status.st_dev, status.st_ino}, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

}  // namespace gridwain
