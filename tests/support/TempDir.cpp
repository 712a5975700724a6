#include "support/TempDir.h"

#include <filesystem>
#include <system_error>

#include "support/XlsxBuilder.h"

namespace gridwain::test {

TempDir::TempDir() : path_(makeTempDir()) {}

TempDir::~TempDir() {
  std::error_code ignored;  // a leftover temporary directory is no reason to fail a test
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace gridwain::test
