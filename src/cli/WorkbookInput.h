#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/InputCopy.h"
#include "gridwain/gridwain.h"

namespace gridwain {

// A workbook input opened for conversion. A regular file is read through its path, with
// the random access a ZIP archive needs. Anything else (standard input, named "-", a
// pipe, a FIFO, a process substitution) is copied whole first (see InputCopy). Messages
// name the input as given.
class WorkbookInput {
 public:
  static constexpr std::size_t kMemoryLimit = InputCopy::kMemoryLimit;

  // Throws InputError when a non-regular input cannot be read.
  WorkbookInput(const std::string& name, const ConverterOptions& options,
                std::size_t memory_limit = kMemoryLimit);
  ~WorkbookInput();
  WorkbookInput(const WorkbookInput&) = delete;
  WorkbookInput& operator=(const WorkbookInput&) = delete;

  Gridwain& book() { return *book_; }

 private:
  std::unique_ptr<InputCopy> copy_;  // declared first: it outlives the converter reading it
  std::optional<Gridwain> book_;
};

// Whether `name` has to be copied before it can be read as a workbook: "-", or a path
// that exists and is neither a regular file nor a directory.
bool needsCopy(const std::string& name);

}  // namespace gridwain
