#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ByteSource.h"

namespace gridwain {

// Reads a source on a second thread, ahead of its consumer, into a ring of a few large
// buffers, so that inflating a part and parsing it share the two cores. Memory stays at
// the ring's size. A failure of the source reaches the consumer after the bytes read
// before it; destruction stops the thread, wherever either side stands, and joins it.
class ReadAhead {
 public:
  explicit ReadAhead(ByteSource source, std::size_t buffers = 4,
                     std::size_t bufferSize = std::size_t{1} << 20);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Rethrows the source's failure once everything read before it was consumed.
  std::size_t read(char* buffer, std::size_t capacity);

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  void produce();
  std::exception_ptr fill(Buffer& buffer);
  bool nextBuffer();

  ByteSource source_;
  const std::size_t bufferSize_;
  std::vector<Buffer> ring_;
  std::size_t full_ = 0;     // filled buffers not yet handed back, from `reading_` on
  std::size_t reading_ = 0;  // the buffer the consumer reads
  std::size_t offset_ = 0;   // the consumer's position in it
  bool holding_ = false;     // whether the consumer holds `reading_`
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace gridwain
