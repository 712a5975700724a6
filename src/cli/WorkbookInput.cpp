/*
 * Chooses between opening a workbook by its path and reading it from a copy.
 */
#include "cli/WorkbookInput.h"

#include <sys/stat.h>

namespace gridwain {

bool needsCopy(const std::string& name) {
  if (name == "-") return true;
  struct stat status;
  // When stat fails the answer is false, so a missing file takes the path branch.
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

WorkbookInput::WorkbookInput(const std::string& name, const ConverterOptions& options,
                             std::size_t memory_limit) {
  if (!needsCopy(name)) {
    book_.emplace(name, options);
    return;
  }
  copy_ = std::make_unique<InputCopy>(openInput(name), name, memory_limit);
  book_.emplace(copy_->stream(), options, name);
}

WorkbookInput::~WorkbookInput() = default;

}  // namespace gridwain
