#include "cli/DirectoryConversion.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/FileSystem.h"
#include "base/Utf8.h"
#include "cli/ConversionPool.h"
#include "cli/StandardOutput.h"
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
// `ahead`: conversions run ahead of their turn, whose temporary files a walk on one thread
// would never meet, so they are left out.
std::vector<std::string> readEntryNames(const std::string& path, bool ahead) {
  DIR* directory = ::opendir(path.c_str());
  if (!directory) throw DirectoryWalkError(listingError("list", path));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && !(ahead && isOwnTemporaryName(name)))
      names.push_back(std::move(name));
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
std::string entryOutputPath(const std::string& fullPath, const std::string& name,
                            const std::optional<std::string>& output) {
  if (!output) {
    if (characterCount(name) < 4) return fullPath + ".csv";
    return std::string(dropLastCharacters(fullPath, 4)) + "csv";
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
    std::vector<WalkEntry> plan = planEntries(path);
    std::vector<std::string> inputs;
    inputs.reserve(plan.size());
    for (const WalkEntry& entry : plan)
      inputs.push_back(entry.input);
    options_.ledger = makeOutputLedger(inputs);
    startPool(std::move(plan));
    visit(path, [this](const std::string& fullPath, const std::string& name) {
      convertFile(fullPath, name);
    });
  }

 private:
  // Depth first, each directory's entries listed in full before the first is handled.
  template <class OnFile>
  void visit(const std::string& path, const OnFile& onFile) {
    FileIdentity identity = identify(path);
    // A link back to a directory being walked would never end.
    if (std::find(walkPath_.begin(), walkPath_.end(), identity) != walkPath_.end())
      throw DirectoryWalkError("directory loop: " + path + " leads back to a directory above it");
    walkPath_.push_back(identity);
    walked_.insert(identity);
    for (const std::string& name : readEntryNames(path, pool_ != nullptr)) {
      std::string fullPath = joinPath(path, name);
      if (isDirectory(fullPath))
        visit(fullPath, onFile);
      else
        onFile(fullPath, name);
    }
    walkPath_.pop_back();
  }

  // The walk proper meets a failure of this listing at the same point and reports it,
  // having reached no file beyond it.
  std::vector<WalkEntry> planEntries(const std::string& path) {
    std::vector<WalkEntry> plan;
    try {
      visit(path, [&](const std::string& fullPath, const std::string& name) {
        plan.push_back({fullPath, entryOutputPath(fullPath, name, outfile_)});
        if (!fileStatus(fullPath)) leadsNowhere_ = true;
      });
    } catch (const DirectoryWalkError&) {
      walkPath_.clear();
    }
    return plan;
  }

  void startPool(std::vector<WalkEntry> plan) {
    std::size_t workers = directoryWorkers();
    if (workers < 2 || plan.size() < 2 || !outputsKnownAhead()) return;
    try {
      pool_ = std::make_unique<ConversionPool>(
          std::move(plan), workers, 2 * workers,
          [this](const WalkEntry& entry, const std::shared_ptr<OutputStaging>& staging) {
            convertEntry(entry, staging);
          });
    } catch (const std::system_error&) {
      // No thread to spare: the walk converts every file itself, as on one core.
    }
  }

  // Whether every output path is fixed before the walk and nothing a conversion ahead of its
  // turn makes can appear in a listing of the walk: not when the first file's outputs decide
  // where the later ones go (an output path that is no directory yet), nor for directories
  // of sheets beside the inputs or an output directory inside the walked tree; and not with
  // progress reports, which would interleave. Nor when a link leads nowhere: it may come
  // to lead into a directory of sheets that a conversion ahead makes under its final name,
  // and be walked into instead of failing.
  bool outputsKnownAhead() const {
    if (options_.progress || leadsNowhere_) return false;
    if (!outfile_) return sheetid_ > 0;
    auto status = fileStatus(*outfile_);
    return status && status->directory && !walked_.contains(status->identity);
  }

  static FileIdentity identify(const std::string& path) {
    auto status = fileStatus(path);
    if (!status) throw DirectoryWalkError(listingError("list", path));
    return status->identity;
  }

  void convertFile(const std::string& fullPath, const std::string& name) {
    WalkEntry entry{fullPath, entryOutputPath(fullPath, name, outfile_)};
    std::cout << "Converting " << entry.input << " to " << entry.output << '\n';
    flushStandardOutput();
    std::size_t index = reached_++;
    if (pool_ && pool_->take(index, entry)) return;
    convertEntry(entry, nullptr);
  }

  // `staging`: set for a conversion ahead of its turn, on a worker of the pool.
  void convertEntry(const WalkEntry& entry, const std::shared_ptr<OutputStaging>& staging) const {
    // A FIFO, socket or device would block the walk or never end: only files are read.
    auto status = fileStatus(entry.input);
    if (status && !status->regular)
      throw DirectoryWalkError("refusing to read " + entry.input + ": not a regular file");
    ConverterOptions options = options_;
    options.staging = staging;
    try {
      Gridwain book(entry.input, std::move(options));
      book.convert(pathOutput(entry.output, sheetid_), sheetid_);
    } catch (const ZipError& failure) {
      InvalidXlsxFileException error("File " + entry.input + " is not a zip file",
                                     failure.context());
      error.setCause(failure.message());
      throw error;
    }
  }

  int sheetid_;
  const std::optional<std::string>& outfile_;
  ConverterOptions options_;
  std::vector<FileIdentity> walkPath_;  // the directories from the top down to the current one
  std::unordered_set<FileIdentity, FileIdentityHash> walked_;  // every directory listed
  bool leadsNowhere_ = false;                                  // an entry planned leads to no file
  std::size_t reached_ = 0;                                    // files of the walk reached so far
  std::unique_ptr<ConversionPool> pool_;  // last: its workers use the members above
};

}  // namespace

void convertDirectory(const std::string& path, int sheetid,
                      const std::optional<std::string>& outfile, const ConverterOptions& options) {
  DirectoryWalk(sheetid, outfile, options).run(path);
}

}  // namespace gridwain
