/*
 * Gathers bytes in one buffer and sends them in blocks to a descriptor or a stream, whichever the
 * constructor set. UTF-8 text goes out as it stands. For other encodings encodeRecord() turns the
 * buffered record into bytes in encoded_, which leave at kCapacity or on flush(). close() comes
 * last, since it adds the encoder's final bytes.
 */
#include "csv/OutputSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>

#include "base/Stop.h"
#include "gridwain/errors.h"

namespace gridwain {

namespace {

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string streamName(const std::ostream& stream) {
  return &stream == &std::cout ? "standard output" : "the output stream";
}

}  // namespace

OutputSink::OutputSink(const std::function<FileDescriptor()>& create, std::string path,
                       const std::string& encoding)
    : encoder_(encoding), path_(std::move(path)) {
  fd_ = create().release();
  write(encoder_.preamble());
}

OutputSink::OutputSink(std::ostream& stream, const std::string& encoding)
    : encoder_(encoding), stream_(&stream) {
  write(encoder_.preamble());
}

OutputSink::~OutputSink() {
  try {
    close();
  } catch (...) {
    // A failure here was already reported by the close() of a successful run, or
    // another failure is on its way out.
  }
  // Still open only when close() threw before it gave the descriptor up, as on a failed flush().
  if (fd_ >= 0) ::close(fd_);
}

void OutputSink::writeSlow(std::string_view bytes) {
  makeRoom(bytes.size());
  // makeRoom() has just emptied the buffer of a UTF-8 output, so sending a large piece directly
  // keeps the bytes in order.
  if (encoder_.isUtf8() && bytes.size() >= capacity_) {
    emit(bytes.data(), bytes.size());
    passed_ += bytes.size();
    return;
  }
  std::copy_n(bytes.data(), bytes.size(), buffer_.get() + used_);
  used_ += bytes.size();
}

// UTF-8 output goes out to make room; an encoded record grows the buffer instead, so that
// it is converted whole.
void OutputSink::makeRoom(std::size_t size) {
  if (encoder_.isUtf8()) {
    flush();
  } else if (used_ + size > capacity_) {
    if (used_ + size > kMaxEncodedRecord)
      throw OutputError("a record of more than " + std::to_string(kMaxEncodedRecord >> 20) +
                        " MiB cannot be encoded (it is converted whole; UTF-8 has no such bound)");
    // With 1 MiB held and 5 MiB more to come this gives max(2, 6) = 6 MiB; small overruns double
    // the buffer instead.
    std::size_t grown = std::min(std::max(2 * capacity_, used_ + size), kMaxEncodedRecord);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    std::copy_n(buffer_.get(), used_, larger.get());
    buffer_ = std::move(larger);
    capacity_ = grown;
  }
}

void OutputSink::encodeRecord() {
  std::string_view record(buffer_.get(), used_);
  // Reset before the conversion, so that a throw from encode() drops this record; the view still
  // reads the unchanged buffer.
  used_ = 0;
  encoder_.encode(record, encoded_);
  passed_ += record.size();
  if (encoded_.size() >= kCapacity) {
    emit(encoded_.data(), encoded_.size());
    encoded_.clear();
  }
}

void OutputSink::flush() {
  if (!encoder_.isUtf8()) {
    if (used_) encodeRecord();
    // Taken out before emit(), so that the destructor's close() does not send the same bytes again
    // after a failed write.
    std::string pending = std::move(encoded_);
    encoded_.clear();
    if (!pending.empty()) emit(pending.data(), pending.size());
    return;
  }
  std::size_t n = used_;
  used_ = 0;
  passed_ += n;
  if (n) emit(buffer_.get(), n);
}

void OutputSink::close() {
  if (fd_ < 0 && !stream_) return;
  flush();
  // The first flush() has converted any leftover text, so the reset bytes follow it; the second
  // sends them.
  encoder_.finish(encoded_);
  flush();
  if (stream_) {
    // A stream's own buffer may hold the last bytes: its flush is the last write.
    std::ostream& stream = *std::exchange(stream_, nullptr);
    if (!stream.flush()) throw OutputError("cannot write to " + streamName(stream));
    return;
  }
  int fd = fd_;
  // Cleared before ::close, so that a failure cannot make the destructor close the same number
  // twice.
  fd_ = -1;
  if (::close(fd) != 0) throw OutputError(systemError("cannot write " + path_));
}

void OutputSink::emit(const char* data, std::size_t size) {
  throwIfStopped(stop_);
  if (stream_) {
    stream_->write(data, static_cast<std::streamsize>(size));
    if (!*stream_) throw OutputError("cannot write to " + streamName(*stream_));
  } else {
    writeFd(data, size);
  }
}

void OutputSink::writeFd(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OutputError(systemError("cannot write " + path_));
    }
    // A write may take only part: of 1000 bytes with n = 400, the next turn offers the last 600.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace gridwain
