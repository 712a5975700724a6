/*
 * Drains pull-style byte sources, wholly or up to a count, and wraps text in memory as such a
 * source.
 */
#include "base/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace gridwain {

std::string readAll(const ByteSource& source) {
  constexpr std::size_t kChunk = 1 << 20;
  std::string text;
  for (;;) {
    std::size_t old = text.size();
    // Grows by a full chunk, then shrinks to what arrived; a short read does not end the loop,
    // only 0 does.
    text.resize(old + kChunk);
    std::size_t n = source(text.data() + old, kChunk);
    text.resize(old + n);
    if (n == 0) return text;
  }
}

std::string readUpTo(const ByteSource& source, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t size = 0;
  while (size < count) {
    std::size_t n = source(bytes.data() + size, count - size);
    if (n == 0) break;
    size += n;
  }
  bytes.resize(size);
  return bytes;
}

ByteSource textSource(std::string_view text) {
  // The offset lives in the closure, so a copied source advances on its own.
  return [text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    std::size_t n = std::min(capacity, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, n);
    offset += n;
    return n;
  };
}

}  // namespace gridwain
