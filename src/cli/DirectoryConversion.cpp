#include "cli/DirectoryConversion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <variant>
#include <vector>

#include "base/FileSystem.h"
#include "base/Utf8.h"
#include "cli/CommandLineErrors.h"

namespace gridwain {

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<struct stat> statFollowingLinks(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string listingError(const std::string& what, const std::string& path) {
  return "cannot " + what + " directory " + path + ": " + std::strerror(errno);
}

// All entries but "." and "..", in the order the file system gives them, read in full
// before any is handled so that outputs written beside the inputs are not visited.
std::vector<std::string> readEntryNames(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (!directory) throw DirectoryWalkError(listingError("list", path));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  int error = errno;
  ::closedir(directory);
  errno = error;
  if (error) throw DirectoryWalkError(listingError("read", path));
  return names;
}

// Where an entry's CSV goes, decided when the entry is reached: beside the input when
// writing to standard output; flat inside an existing output directory; else the output
// path itself. A name too short to lose four characters keeps its whole name and gains
// ".csv", so the output stays inside the entry's own directory and never is the input.
std::string entryOutputPath(const std::string& full_path, const std::string& name, const OutputTarget& outfile) {
  const std::string* output = std::get_if<std::string>(&outfile);
  if (!output) {
    if (characterCount(name) < 4) return full_path + ".csv";
    return std::string(dropLastCharacters(full_path, 4)) + "csv";
  }
  if (isDirectory(*output)) return joinPath(*output, std::string(dropLastCharacters(name, 4)) + "csv");
  return *output;
}

class DirectoryWalk {
 public:
  DirectoryWalk(int sheetid, const OutputTarget& outfile, const ConverterOptions& options)
      : sheetid_(sheetid), outfile_(outfile), options_(options) {}

  void walk(const std::string& path) {
    FileIdentity identity = identify(path);
    // A link back to a directory being walked would never end.
    if (std::find(walk_path_.begin(), walk_path_.end(), identity) != walk_path_.end())
      throw DirectoryWalkError("directory loop: " + path + " leads back to a directory above it");
    walk_path_.push_back(identity);
    for (const std::string& name : readEntryNames(path)) {
      std::string full_path = joinPath(path, name);
      if (isDirectory(full_path))
        walk(full_path);
      else
        convertFile(full_path, name);
    }
    walk_path_.pop_back();
  }

 private:
  static FileIdentity identify(const std::string& path) {
    auto status = statFollowingLinks(path);
    if (!status) throw DirectoryWalkError(listingError("list", path));
    return {status->st_dev, status->st_ino};
  }

  void convertFile(const std::string& full_path, const std::string& name) const {
    std::string output = entryOutputPath(full_path, name, outfile_);
    std::cout << "Converting " << full_path << " to " << output << '\n' << std::flush;
    try {
      Gridwain book(full_path, options_);
      book.convert(OutputTarget{output}, sheetid_);
    } catch (const ZipError&) {
      throw InvalidXlsxFileException("File " + full_path + " is not a zip file");
    }
  }

  int sheetid_;
  const OutputTarget& outfile_;
  const ConverterOptions& options_;
  std::vector<FileIdentity> walk_path_;  // the directories from the top down to the current one
};

}  // namespace

void convert_recursive(const std::string& path, int sheetid, const OutputTarget& outfile,
                       const ConverterOptions& options) {
  DirectoryWalk(sheetid, outfile, options).walk(path);
}

}  // namespace gridwain
