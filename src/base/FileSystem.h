#pragma once

#include <string>

namespace gridwain {

// Whether `path` names a directory, following links.
bool isDirectory(const std::string& path);

}  // namespace gridwain
