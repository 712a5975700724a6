#include "cli/DirectoryConversion.h"

namespace gridwain {

void convert_recursive(const std::string&, int, const OutputTarget&, const ConverterOptions&) {
  throw std::runtime_error("directory conversion is not available yet");
}

}  // namespace gridwain
