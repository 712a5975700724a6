#pragma once

#include <algorithm>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace gridwain {

// Buffered output: a file the sink creates (and closes), in a chosen encoding, or a
// caller's stream it writes to and leaves open. Bytes go out in large blocks.
class OutputSink {
 public:
  struct FileOptions {
    std::string encoding = "utf-8";
    bool refuse_symlink = false;  // fail rather than write through a link at `path`
  };

  OutputSink(const std::string& path, const FileOptions& options);  // throws OutputError
  explicit OutputSink(std::ostream& stream);
  ~OutputSink();  // flushes quietly; call close() to see failures
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void write(std::string_view bytes) {
    if (bytes.size() > kCapacity - used_) {
      writeSlow(bytes);
      return;
    }
    std::copy_n(bytes.data(), bytes.size(), buffer_.get() + used_);  // an empty view may hold null
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == kCapacity) flush();
    buffer_[used_++] = c;
  }
  void flush();
  void close();  // flushes and, for a file, closes it

 private:
  static constexpr std::size_t kCapacity = 1 << 20;

  void writeSlow(std::string_view bytes);
  void emit(const char* data, std::size_t size);
  void emitEncoded(const char* data, std::size_t size);
  void writeFd(const char* data, std::size_t size);

  // Left uninitialised: zero-filling 1 MiB would cost more than a small sheet's whole conversion.
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  std::size_t used_ = 0;
  int fd_ = -1;
  std::ostream* stream_ = nullptr;
  void* iconv_ = nullptr;   // iconv_t when the file is not written in UTF-8
  std::string pending_;     // bytes of a character split across two flushes
  std::string path_;
  std::string encoding_;
};

}  // namespace gridwain
