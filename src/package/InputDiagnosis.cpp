#include "package/InputDiagnosis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <istream>

#include "base/ByteSource.h"
#include "base/FileSystem.h"

namespace gridwain {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kCompoundFile = "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1";
// The name of the stream that an encrypted workbook's compound file holds, as its
// directory stores names: UTF-16LE.
constexpr std::string_view kEncryptionInfo = "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0"sv;
// Far beyond any directory sector of a real encrypted workbook; bounds the search.
constexpr std::size_t kSearchLimit = std::size_t{256} << 20;

bool looksLikeText(std::string_view head) {
  return std::none_of(head.begin(), head.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
  });
}

// Whether the rest of the input, read through `read`, holds the encryption stream's name.
bool holdsEncryptionInfo(std::string carried, const ByteSource& read) {
  std::string buffer(1 << 20, '\0');
  for (std::size_t seen = 0; seen < kSearchLimit;) {
    if (carried.find(kEncryptionInfo) != std::string::npos) return true;
    std::size_t n = read(buffer.data(), buffer.size());
    if (n == 0) return false;
    seen += n;
    // Keep the tail, which may hold the start of the name.
    carried.erase(
        0, carried.size() > kEncryptionInfo.size() ? carried.size() - kEncryptionInfo.size() : 0);
    carried.append(buffer, 0, n);
  }
  return false;
}

std::string diagnoseBytes(const ByteSource& read) {
  std::string head = readUpTo(read, 4096);
  if (head.empty()) return "empty file";
  if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06"))
    return "a truncated or damaged ZIP archive";
  if (head.starts_with(kCompoundFile))
    return holdsEncryptionInfo(head, read)
               ? "not a ZIP archive but an encrypted workbook: save it without a password"
               : "not a ZIP archive but an OLE2 compound file, such as a legacy .xls workbook: "
                 "save it as .xlsx";
  if (looksLikeText(head)) return "not a ZIP archive but a text file, such as CSV";
  return "not a ZIP archive";
}

}  // namespace

std::string diagnoseUnreadablePath(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return std::strerror(errno);
    return ::lstat(path.c_str(), &status) == 0 ? "a symbolic link that leads nowhere"
                                               : "no such file";
  }
  if (S_ISDIR(status.st_mode)) return "it is a directory";
  if (!S_ISREG(status.st_mode)) return "not a ZIP archive";
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return errno == EACCES ? "permission denied" : std::strerror(errno);
  return diagnoseBytes([&](char* buffer, std::size_t capacity) -> std::size_t {
    ssize_t n = ::read(file.get(), buffer, capacity);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  });
}

std::string diagnoseUnreadableStream(std::istream& stream) {
  stream.clear();
  stream.seekg(0);
  // A ZIP archive is read from its end: a stream that cannot seek shows no bytes here.
  if (!stream) return "the stream cannot seek: give the workbook as a path or a seekable stream";
  return diagnoseBytes([&](char* buffer, std::size_t capacity) -> std::size_t {
    stream.read(buffer, static_cast<std::streamsize>(capacity));
    return static_cast<std::size_t>(stream.gcount());
  });
}

}  // namespace gridwain
