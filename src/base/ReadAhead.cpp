/*
 * A producer thread fills a ring of buffers in order while read drains them in the same order on
 * the consumer's side. The two coordinate through full_, failure_ and stopping_ under one mutex,
 * and wake each other through one condition variable. A filled buffer of size zero marks the end
 * of the source.
 */
#include "base/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace gridwain {

ReadAhead::ReadAhead(ByteSource source, std::size_t buffers, std::size_t bufferSize)
    : source_(std::move(source)), bufferSize_(bufferSize), ring_(buffers) {
  for (Buffer& buffer : ring_)
    buffer.bytes = std::make_unique_for_overwrite<char[]>(bufferSize_);
  // Started last, once every buffer has its memory, because produce writes into the ring straight
  // away.
  thread_ = std::thread([this] { produce(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::produce() {
  std::size_t writing = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || full_ < ring_.size(); });
      if (stopping_) return;
    }
    // Filled without the lock: full_ does not count this buffer yet, so the consumer stays out of
    // it.
    Buffer& buffer = ring_[writing];
    std::exception_ptr failure = fill(buffer);
    // The bytes read before a failure are handed over before it; an empty buffer ends.
    bool handed = buffer.size > 0 || !failure;
    {
      std::lock_guard lock(mutex_);
      if (handed) ++full_;
      failure_ = failure;
    }
    changed_.notify_all();
    // Without a failure only an empty buffer ends the loop, so a source that ends part-way through
    // one buffer is called again for the next and must report zero again.
    if (failure || buffer.size == 0) return;
    writing = (writing + 1) % ring_.size();
  }
}

// Reads until the buffer is full, the source ends or it fails.
std::exception_ptr ReadAhead::fill(Buffer& buffer) {
  buffer.size = 0;
  try {
    while (buffer.size < bufferSize_) {
      std::size_t n = source_(buffer.bytes.get() + buffer.size, bufferSize_ - buffer.size);
      if (n == 0) break;
      buffer.size += n;
    }
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Hands the consumed buffer back and waits for the next; false at the end.
bool ReadAhead::nextBuffer() {
  std::unique_lock lock(mutex_);
  if (holding_) {
    holding_ = false;
    --full_;
    reading_ = (reading_ + 1) % ring_.size();
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return full_ > 0 || failure_; });
  if (full_ == 0) std::rethrow_exception(failure_);
  // The end marker is never held, so it stays counted in full_ and later reads return zero without
  // waiting.
  if (ring_[reading_].size == 0) return false;
  holding_ = true;
  offset_ = 0;
  return true;
}

std::size_t ReadAhead::read(char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  if ((!holding_ || offset_ == ring_[reading_].size) && !nextBuffer()) return 0;
  const Buffer& current = ring_[reading_];
  std::size_t n = std::min(capacity, current.size - offset_);
  std::memcpy(buffer, current.bytes.get() + offset_, n);
  offset_ += n;
  return n;
}

}  // namespace gridwain
