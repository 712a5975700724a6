#include "base/ReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gridwain {
namespace {

// A source of `total` bytes (0, 1, 2, ...) in pieces of at most `piece`, failing after
// them when `fail` is set, endless when `total` is 0 and `endless` is set.
ByteSource counting(std::size_t total, std::size_t piece, bool fail = false, bool endless = false) {
  return [=, sent = std::size_t{0}](char* buffer, std::size_t capacity) mutable -> std::size_t {
    std::size_t n = endless ? std::min(capacity, piece) : std::min({capacity, piece, total - sent});
    if (n == 0 && fail) throw std::runtime_error("source failed");
    for (std::size_t i = 0; i < n; ++i)
      buffer[i] = static_cast<char>((sent + i) % 251);
    sent += n;
    return n;
  };
}

std::string expectedBytes(std::size_t total) {
  std::string bytes(total, '\0');
  for (std::size_t i = 0; i < total; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Reads in pieces of `piece` until the end or a failure, which it returns as text.
std::string drain(ReadAhead& ahead, std::size_t piece, std::string& failure) {
  std::string bytes, chunk(piece, '\0');
  try {
    while (std::size_t n = ahead.read(chunk.data(), chunk.size()))
      bytes.append(chunk, 0, n);
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  return bytes;
}

TEST(ReadAhead, YieldsTheSourcesBytesWhateverThePieceSizes) {
  for (std::size_t total : {0, 1, 13, 14, 1000}) {
    for (std::size_t piece : {1, 5, 64}) {
      ReadAhead ahead(counting(total, piece), 2, 7);
      std::string failure;
      EXPECT_EQ(drain(ahead, piece + 2, failure), expectedBytes(total)) << total << " " << piece;
      EXPECT_EQ(failure, "");
      char byte;
      EXPECT_EQ(ahead.read(&byte, 1), 0u);  // the end stays the end
    }
  }
}

TEST(ReadAhead, AFailureComesAfterEveryByteReadBeforeIt) {
  for (std::size_t total : {0, 6, 100}) {
    ReadAhead ahead(counting(total, 3, true), 3, 8);
    std::string failure;
    EXPECT_EQ(drain(ahead, 5, failure), expectedBytes(total));
    EXPECT_EQ(failure, "source failed");
  }
}

TEST(ReadAhead, StopsWhereverTheConsumerLeaves) {
  for (std::size_t read_first : {0, 1, 50, 5000}) {
    ReadAhead ahead(counting(0, 16, false, true), 4, 32);
    std::string chunk(read_first, '\0');
    std::size_t got = 0;
    while (got < read_first)
      got += ahead.read(chunk.data() + got, read_first - got);
    EXPECT_EQ(chunk, expectedBytes(read_first));
  }  // each destructor stops an endless source and joins its thread
}

}  // namespace
}  // namespace gridwain
