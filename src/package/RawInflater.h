#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct inflate_state;

namespace gridwain {

// Inflates the raw deflate data of an archive member with ISA-L, and checks at the end
// that the output has the size and CRC-32 the archive records. It reports trouble of any
// kind (damaged data, a wrong size or CRC, data that ends early) by giving up, so that
// the caller can let libzip read the member and fail it exactly as libzip does.
class RawInflater {
 public:
  // `compressed` pulls the member's raw data: bytes read, 0 at its end.
  using CompressedSource = std::function<std::size_t(unsigned char* buffer, std::size_t capacity)>;
  RawInflater(CompressedSource compressed, std::uint32_t crc, std::uint64_t size);
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Bytes inflated into `buffer`, 0 once all were delivered and checked; absent when it
  // gave up.
  std::optional<std::size_t> read(char* buffer, std::size_t capacity);

 private:
  void refill();

  CompressedSource compressed_;
  const std::uint32_t crc_;
  const std::uint64_t size_;
  std::unique_ptr<inflate_state> state_;
  const std::size_t inputSize_;  // a small member needs no large input buffer
  std::unique_ptr<unsigned char[]> input_;
  std::uint64_t produced_ = 0;
  bool inputEnded_ = false;
  bool finished_ = false;
};

}  // namespace gridwain
