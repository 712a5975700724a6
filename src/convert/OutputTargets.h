#pragma once

#include <fcntl.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/FileSystem.h"

namespace gridwain {

// Throws OutputError when `output` (relative to the open directory `directory`) names the
// very file `input` (through any link): the converter would empty the workbook before
// reading its sheets. Messages show the output as `shown`.
void refuseOutputOverInput(const std::string& input, const std::string& output,
                           int directory = AT_FDCWD, const std::string* shown = nullptr);

// Makes sure the all-sheets output directory exists and opens it; the sheets' files are
// created through the descriptor, so that the directory cannot be swapped for another (or
// for a link) between sheets. A regular file in its place is OutFileAlreadyExistsException.
// With `refuse_link`, a symbolic link in its place is an OutputError rather than a
// directory to write into.
FileDescriptor openSheetDirectory(const std::string& directory, bool refuse_link);

// The files of the sheets of one all-sheets conversion, directly inside the output
// directory: the sheet name with path separators turned into underscores, shortened at a
// character boundary to fit the file system's name limit, then " (2)", " (3)", ... when an
// earlier sheet of the same conversion already took the name, then ".csv". The ".csv"
// always appended keeps "." and ".." inside the directory.
class SheetFileNames {
 public:
  explicit SheetFileNames(std::string directory);
  // The name of the next sheet's file inside the directory; never one handed out before.
  std::string claim(const std::string& sheet_name);
  // The path of a file of the directory, as messages show it.
  std::string shown(const std::string& name) const { return directory_ + name; }

 private:
  std::string directory_;
  std::unordered_set<std::string> taken_;             // file names handed out
  std::unordered_map<std::string, int> next_number_;  // per stem, the next number to try
};

}  // namespace gridwain
