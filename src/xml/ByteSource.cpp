/*
 * Serves a text in successive chunks, then returns 0 at its end; the viewed bytes must outlive the
 * source.
 */
#include "xml/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace gridwain {

ByteSource textSource(std::string_view text) {
  return [text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    std::size_t n = std::min(capacity, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, n);
    offset += n;
    return n;
  };
}

}  // namespace gridwain
