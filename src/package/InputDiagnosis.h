#pragma once

#include <iosfwd>
#include <string>

namespace gridwain {

// Why an input could not be opened as a ZIP archive, in words a user can act on: "no such
// file", "permission denied", "empty file", "a truncated or damaged ZIP archive", or "not a
// ZIP archive" with what it is instead when its first bytes tell (a legacy .xls workbook,
// an encrypted workbook, a text file). Reads only a regular file, never a FIFO or device.
std::string diagnoseUnreadablePath(const std::string& path);
// The same for the bytes of a stream, read from its start.
std::string diagnoseUnreadableStream(std::istream& stream);

}  // namespace gridwain
