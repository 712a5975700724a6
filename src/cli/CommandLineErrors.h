#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "base/InputCopy.h"  // InputError

namespace gridwain {

// The words of the command line break its rules; `main` adds the usage line (status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An option value outside what the option accepts, such as "error: invalid delimiter".
class InvalidOptionValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `-n` names no sheet of the workbook; the detail names the workbook and its sheets.
class SheetNameNotFound : public std::runtime_error {
 public:
  SheetNameNotFound(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// A directory of the input tree that cannot be listed or leads back into itself, or an
// entry that is not a file to read (a FIFO, socket or device).
class DirectoryWalkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace gridwain
