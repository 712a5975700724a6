#include "cli/OutputGuard.h"

#include <sys/stat.h>

#include "gridwain/gridwain.h"

namespace gridwain {

void refuseOutputOverInput(const std::string& input, const std::string& output) {
  struct stat in, out;
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw OutputError("refusing to write " + output + ": it is the input file " + input);
}

}  // namespace gridwain
