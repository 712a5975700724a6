#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace gridwain {

// Throws OutputError when `output` names the very file `input` (through any link): the
// converter would empty the workbook before reading its sheets.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// Makes sure the all-sheets output directory exists; a regular file in its place is
// OutFileAlreadyExistsException. With `refuse_link`, a symbolic link in its place is an
// OutputError rather than a directory to write into.
void prepareSheetDirectory(const std::string& directory, bool refuse_link);

// The files of the sheets of one all-sheets conversion, directly inside the output
// directory: the sheet name with path separators turned into underscores, shortened at a
// character boundary to fit the file system's name limit, then " (2)", " (3)", ... when an
// earlier sheet of the same conversion already took the name, then ".csv". The ".csv"
// always appended keeps "." and ".." inside the directory.
class SheetFileNames {
 public:
  explicit SheetFileNames(std::string directory);
  // The path of the next sheet's file; never one handed out before.
  std::string claim(const std::string& sheet_name);

 private:
  std::string directory_;
  std::unordered_set<std::string> taken_;             // file names handed out
  std::unordered_map<std::string, int> next_number_;  // per stem, the next number to try
};

}  // namespace gridwain
