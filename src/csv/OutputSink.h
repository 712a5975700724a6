#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/FileSystem.h"
#include "csv/OutputEncoding.h"

namespace gridwain {

// Buffered output: a file the sink creates (and closes) or a caller's stream it writes to
// and leaves open, in a chosen encoding. Bytes go out in large blocks. An encoded output
// is converted record by record (see endRecord), so that a character without a
// representation leaves exactly the records before it in the output.
class OutputSink {
 public:
  // A file that `create` opens once the encoding is known to work; `path` names it in messages.
  OutputSink(const std::function<FileDescriptor()>& create, std::string path,
             const std::string& encoding);
  explicit OutputSink(std::ostream& stream, const std::string& encoding = "utf-8");
  ~OutputSink();  // flushes quietly; call close() to see failures
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void write(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) {
      writeSlow(bytes);
      return;
    }
    std::copy_n(bytes.data(), bytes.size(), buffer_.get() + used_);  // an empty view may hold null
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == capacity_) makeRoom(1);
    buffer_[used_++] = c;
  }
  // Room for `size` more bytes, to be filled in place and then taken by commit(); null when
  // the buffer lacks it, and write() must make room.
  char* room(std::size_t size) {
    return size <= capacity_ - used_ ? buffer_.get() + used_ : nullptr;
  }
  void commit(std::size_t size) { used_ += size; }
  // Ends a record: an encoded output converts the record now, and on a character without
  // a representation throws UnencodableCharacter with nothing of the record kept.
  void endRecord() {
    if (!encoder_.isUtf8()) encodeRecord();
  }
  bool isUtf8() const { return encoder_.isUtf8(); }
  // Bytes of UTF-8 text given to the sink so far.
  std::uint64_t textBytes() const { return passed_ + used_; }
  // From now on each write out (of 1 MiB, as a rule) throws ConversionStopped once a stop is
  // requested through `stop`: a few rows of long texts are megabytes.
  void stopOn(std::stop_token stop) { stop_ = std::move(stop); }
  void flush();
  void close();  // flushes and, for a file, closes it

 private:
  static constexpr std::size_t kCapacity = 1 << 20;
  // An encoded record is converted whole, so that a character the encoding lacks leaves
  // no part of it written: its text is held, up to this.
  static constexpr std::size_t kMaxEncodedRecord = std::size_t{64} << 20;

  void writeSlow(std::string_view bytes);
  void makeRoom(std::size_t size);
  void encodeRecord();
  void emit(const char* data, std::size_t size);
  void writeFd(const char* data, std::size_t size);

  OutputEncoder encoder_;
  // UTF-8 text; for an encoded output, the record being written. Left uninitialised:
  // zero-filling 1 MiB would cost more than a small sheet's whole conversion.
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  std::size_t capacity_ = kCapacity;
  std::size_t used_ = 0;
  std::string encoded_;  // whole records, encoded, waiting to go out
  std::uint64_t passed_ = 0;
  int fd_ = -1;
  std::ostream* stream_ = nullptr;
  std::string path_;
  std::stop_token stop_;
};

}  // namespace gridwain
