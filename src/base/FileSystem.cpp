#include "base/FileSystem.h"

#include <sys/stat.h>

namespace gridwain {

bool isDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace gridwain
