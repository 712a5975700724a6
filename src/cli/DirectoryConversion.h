#pragma once

#include <string>

#include "gridwain/gridwain.h"

namespace gridwain {

// Converts every file below the directory `path`, one converter per file, depth first,
// announcing each with a progress line on standard output.
void convert_recursive(const std::string& path, int sheetid, const OutputTarget& outfile,
                       const ConverterOptions& options);

}  // namespace gridwain
