#pragma once

#include <string>

namespace gridwain {

// Throws OutputError when `output` names the very file `input` (through any link): the
// converter would empty the workbook before reading its sheets.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// Makes sure the all-sheets output directory exists; a regular file in its place is
// OutFileAlreadyExistsException.
void prepareSheetDirectory(const std::string& directory);

// The file of one sheet directly inside the output directory: path separators become
// underscores and ".csv" is always appended, so "." and ".." cannot leave the directory.
std::string sheetFilePath(const std::string& directory, const std::string& sheet_name);

}  // namespace gridwain
