#include "convert/OutputTargets.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "gridwain/gridwain.h"

namespace gridwain {

void refuseOutputOverInput(const std::string& input, const std::string& output) {
  struct stat in, out;
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw OutputError("refusing to write " + output + ": it is the input file " + input);
}

void prepareSheetDirectory(const std::string& directory) {
  std::error_code error;
  if (!std::filesystem::exists(directory, error)) {
    std::filesystem::create_directories(directory, error);
    if (error) throw OutputError("cannot create directory " + directory + ": " + error.message());
  } else if (std::filesystem::is_regular_file(directory, error)) {
    throw OutFileAlreadyExistsException("File " + directory + " already exists!");
  }
}

std::string sheetFilePath(const std::string& directory, const std::string& sheet_name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  for (char c : sheet_name) path += c == '/' || c == '\\' ? '_' : c;
  return path + ".csv";
}

}  // namespace gridwain
