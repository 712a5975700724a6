// What every fuzz target shares: the failures a clean refusal may take.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "gridwain/gridwain.h"
#include "options/FailureReport.h"

namespace gridwain::fuzz {

// Runs `body`, accepting the library's typed failures as the command's catch list judges
// them. Any other exception (a std::out_of_range, a std::bad_alloc, ...) escapes to
// libFuzzer as a finding.
using gridwain::refusedCleanly;

// An output stream that fails once it has taken `limit` bytes: an input whose output
// grows without end (long row gaps, wide padding) then ends in an OutputError instead of
// slowing the fuzzer to a crawl.
inline constexpr std::size_t kOutputLimit = 1 << 20;

class BoundedOutput : public std::ostream {
 public:
  explicit BoundedOutput(std::size_t limit) : std::ostream(&buffer_), buffer_(limit) {}
  // A hash of the bytes taken, for comparing two runs.
  std::uint64_t digest() const { return buffer_.digest; }

 private:
  struct CountingBuffer : std::streambuf {
    explicit CountingBuffer(std::size_t limit) : left(limit) {}
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
      auto taken = std::min(count, static_cast<std::streamsize>(left));
      left -= static_cast<std::size_t>(taken);
      for (std::streamsize i = 0; i < taken; ++i)
        add(bytes[i]);
      return taken;
    }
    int_type overflow(int_type c) override {
      if (left == 0) return traits_type::eof();
      --left;
      add(static_cast<char>(c));
      return c;
    }
    void add(char byte) { digest = (digest ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL; }
    std::size_t left;
    std::uint64_t digest = 0xCBF29CE484222325ULL;
  };
  CountingBuffer buffer_;
};

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace gridwain::fuzz
