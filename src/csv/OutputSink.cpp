#include "csv/OutputSink.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "gridwain/gridwain.h"
#include "base/Text.h"

namespace gridwain {

namespace {

bool isUtf8(const std::string& encoding) {
  std::string e = asciiLower(encoding);
  return e == "utf-8" || e == "utf8" || e == "utf_8";
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

OutputSink::OutputSink(const std::string& path, const FileOptions& options)
    : path_(path), encoding_(options.encoding) {
  if (!isUtf8(options.encoding)) {
    iconv_t cd = iconv_open(options.encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw OutputError("unknown output encoding: " + options.encoding);
    iconv_ = cd;
  }
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (options.refuse_symlink ? O_NOFOLLOW : 0);
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    int saved = errno;
    if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
    if (saved == ELOOP && options.refuse_symlink)
      throw OutputError("refusing to write " + path + ": it is a symbolic link");
    errno = saved;
    throw OutputError(systemError("cannot open " + path));
  }
}

OutputSink::OutputSink(std::ostream& stream) : stream_(&stream) {}

OutputSink::~OutputSink() {
  try {
    close();
  } catch (...) {
    // A failure here was already reported by the close() of a successful run, or
    // another failure is on its way out.
  }
  if (fd_ >= 0) ::close(fd_);
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void OutputSink::writeSlow(std::string_view bytes) {
  flush();
  if (bytes.size() >= kCapacity) {
    emit(bytes.data(), bytes.size());
    return;
  }
  std::copy_n(bytes.data(), bytes.size(), buffer_.get());
  used_ = bytes.size();
}

void OutputSink::flush() {
  std::size_t n = used_;
  used_ = 0;
  if (n) emit(buffer_.get(), n);
}

void OutputSink::close() {
  flush();
  if (stream_) {
    stream_->flush();
    return;
  }
  if (fd_ < 0) return;
  if (iconv_ && !pending_.empty()) throw OutputError("incomplete character at the end of " + path_);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw OutputError(systemError("cannot write " + path_));
}

void OutputSink::emit(const char* data, std::size_t size) {
  if (stream_) {
    stream_->write(data, static_cast<std::streamsize>(size));
    if (!*stream_) throw OutputError("cannot write to the output stream");
  } else if (iconv_) {
    emitEncoded(data, size);
  } else {
    writeFd(data, size);
  }
}

void OutputSink::emitEncoded(const char* data, std::size_t size) {
  // Only a character split across two blocks needs joining; otherwise convert in place.
  std::string joined;
  if (!pending_.empty()) {
    joined = std::move(pending_);
    joined.append(data, size);
    pending_.clear();
    data = joined.data();
    size = joined.size();
  }
  char* in = const_cast<char*>(data);  // iconv's signature; it does not write through it
  std::size_t in_left = size;
  char out_block[1 << 16];
  while (in_left > 0) {
    char* out = out_block;
    std::size_t out_left = sizeof out_block;
    std::size_t rc = iconv(static_cast<iconv_t>(iconv_), &in, &in_left, &out, &out_left);
    int error = errno;
    writeFd(out_block, sizeof out_block - out_left);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    if (error == EINVAL) {  // a character continues in the next block
      pending_.assign(in, in_left);
      break;
    }
    throw OutputError("cannot encode the output in " + encoding_ + ": a character has no representation");
  }
}

void OutputSink::writeFd(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OutputError(systemError("cannot write " + path_));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace gridwain
