#include "cli/DirectoryConversion.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/FileSystem.h"
#include "base/Utf8.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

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
std::string entryOutputPath(const std::string& full_path, const std::string& name,
                            const std::optional<std::string>& output) {
  if (!output) {
    if (characterCount(name) < 4) return full_path + ".csv";
    return std::string(dropLastCharacters(full_path, 4)) + "csv";
  }
  if (isDirectory(*output))
    return joinPath(*output, std::string(dropLastCharacters(name, 4)) + "csv");
  return *output;
}

class DirectoryWalk {
 public:
  DirectoryWalk(int sheetid, const std::optional<std::string>& outfile, ConverterOptions options)
      : sheetid_(sheetid), outfile_(outfile), options_(std::move(options)) {
    // Links planted in the walked tree must not redirect an output.
    options_.refuse_output_links = true;
  }

  void run(const std::string& path) {
    // Every file the walk is going to convert, found before anything is written, so that
    // no output replaces one of them, and no output is written twice.
    options_.ledger = makeOutputLedger(collectInputs(path));
    visit(path, [this](const std::string& full_path, const std::string& name) {
      convertFile(full_path, name);
    });
  }

 private:
  // Depth first, each directory's entries listed in full before the first is handled.
  template <class OnFile>
  void visit(const std::string& path, const OnFile& on_file) {
    FileIdentity identity = identify(path);
    // A link back to a directory being walked would never end.
    if (std::find(walk_path_.begin(), walk_path_.end(), identity) != walk_path_.end())
      throw DirectoryWalkError("directory loop: " + path + " leads back to a directory above it");
    walk_path_.push_back(identity);
    for (const std::string& name : readEntryNames(path)) {
      std::string full_path = joinPath(path, name);
      if (isDirectory(full_path))
        visit(full_path, on_file);
      else
        on_file(full_path, name);
    }
    walk_path_.pop_back();
  }

  // The walk proper meets a failure of this listing at the same point and reports it,
  // having reached no file beyond it.
  std::vector<std::string> collectInputs(const std::string& path) {
    std::vector<std::string> inputs;
    try {
      visit(path,
            [&](const std::string& full_path, const std::string&) { inputs.push_back(full_path); });
    } catch (const DirectoryWalkError&) {
      walk_path_.clear();
    }
    return inputs;
  }

  static FileIdentity identify(const std::string& path) {
    auto status = fileStatus(path);
    if (!status) throw DirectoryWalkError(listingError("list", path));
    return status->identity;
  }

  void convertFile(const std::string& full_path, const std::string& name) const {
    std::string output = entryOutputPath(full_path, name, outfile_);
    std::cout << "Converting " << full_path << " to " << output << '\n' << std::flush;
    // A FIFO, socket or device would block the walk or never end: only files are read.
    auto status = fileStatus(full_path);
    if (status && !status->regular)
      throw DirectoryWalkError("refusing to read " + full_path + ": not a regular file");
    try {
      Gridwain book(full_path, options_);
      book.convert(pathOutput(output, sheetid_), sheetid_);
    } catch (const ZipError& failure) {
      InvalidXlsxFileException error("File " + full_path + " is not a zip file", failure.context());
      error.setCause(failure.message());
      throw error;
    }
  }

  int sheetid_;
  const std::optional<std::string>& outfile_;
  ConverterOptions options_;
  std::vector<FileIdentity> walk_path_;  // the directories from the top down to the current one
};

}  // namespace

void convertDirectory(const std::string& path, int sheetid,
                      const std::optional<std::string>& outfile, const ConverterOptions& options) {
  DirectoryWalk(sheetid, outfile, options).run(path);
}

}  // namespace gridwain
