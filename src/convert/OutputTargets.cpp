#include "convert/OutputTargets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/FileSystem.h"
#include "base/Utf8.h"
#include "gridwain/gridwain.h"

namespace gridwain {

void refuseOutputOverInput(const std::string& input, const std::string& output, int directory,
                           const std::string* shown) {
  struct stat in, out;
  if (::stat(input.c_str(), &in) != 0 || ::fstatat(directory, output.c_str(), &out, 0) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw OutputError("refusing to write " + (shown ? *shown : output) + ": it is the input file " +
                      input);
}

FileDescriptor openSheetDirectory(const std::string& directory, bool refuse_link) {
  auto refuseLink = [&] {
    throw OutputError("refusing to write into " + directory + ": it is a symbolic link");
  };
  if (refuse_link && isSymbolicLink(directory)) refuseLink();
  std::error_code error;
  if (!std::filesystem::exists(directory, error)) {
    std::filesystem::create_directories(directory, error);
    if (error) throw OutputError("cannot create directory " + directory + ": " + error.message());
  } else if (std::filesystem::is_regular_file(directory, error)) {
    throw OutFileAlreadyExistsException("File " + directory + " already exists!");
  }
  // What was checked above may have been replaced since: the link is refused by the open
  // itself, and from here on only the directory opened is written into.
  FileDescriptor opened(::open(
      directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuse_link ? O_NOFOLLOW : 0)));
  if (opened.valid()) return opened;
  if (refuse_link && (errno == ELOOP || (errno == ENOTDIR && isSymbolicLink(directory))))
    refuseLink();
  throw OutputError("cannot open directory " + directory + ": " + std::strerror(errno));
}

namespace {

constexpr std::string_view kExtension = ".csv";

// `stem` + `suffix` + ".csv", the stem shortened so that the whole fits in NAME_MAX bytes.
std::string fittedName(const std::string& stem, const std::string& suffix) {
  std::size_t room = NAME_MAX - suffix.size() - kExtension.size();
  std::string name(leadingCharactersWithin(stem, room));
  return name + suffix + std::string(kExtension);
}

}  // namespace

SheetFileNames::SheetFileNames(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty() || directory_.back() != '/') directory_ += '/';
}

std::string SheetFileNames::claim(const std::string& sheet_name) {
  std::string stem = sheet_name;
  std::replace_if(
      stem.begin(), stem.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  std::string name = fittedName(stem, "");
  if (!taken_.insert(name).second) {
    // Numbers already tried for this stem are skipped, so many equal names stay linear.
    int& number = next_number_.try_emplace(stem, 2).first->second;
    do
      name = fittedName(stem, " (" + std::to_string(number++) + ")");
    while (!taken_.insert(name).second);
  }
  return name;
}

}  // namespace gridwain
