#include "xml/TagGapLimit.h"

#include <string>

#include "gridwain/errors.h"

namespace gridwain {

ByteSource TagGapLimit::counted(const ByteSource& source) {
  return [this, &source](char* buffer, std::size_t capacity) {
    std::size_t n = source(buffer, capacity);
    sinceTag_ += n;
    // A parser reads ahead in chunks, so the stretch is known to the chunk.
    if (sinceTag_ > limit_ + capacity) refuse(limit_);
    return n;
  };
}

void TagGapLimit::refuse(std::size_t limit) {
  throw DataError("part too large: over " + std::to_string(limit >> 20) +
                  " MiB of XML between two tags");
}

}  // namespace gridwain
