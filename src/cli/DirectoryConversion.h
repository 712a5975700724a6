#pragma once

#include <optional>
#include <string>

#include "gridwain/gridwain.h"

namespace gridwain {

// Converts every file below the directory `path`, one converter per file, depth first,
// announcing each with a progress line on standard output. `outfile`: absent for outputs
// beside the inputs, else an output file or directory. No output replaces an input of the
// walk or another input's output.
void convertDirectory(const std::string& path, int sheetid,
                      const std::optional<std::string>& outfile, const ConverterOptions& options);

}  // namespace gridwain
