#pragma once

#include <cstddef>

#include "base/ByteSource.h"

namespace gridwain {

// Bounds the XML a streaming reader lets pile up between two tags. The parser keeps an
// unfinished token (a huge attribute or comment) and the text between two tags whole, so
// without a bound one such stretch of a hostile part takes as much memory as it is long.
// The reader calls tag() at every element start and end; the source it parses, wrapped
// by counted(), throws DataError when more than `limit` bytes came through since then.
class TagGapLimit {
 public:
  // Far beyond the longest attribute or text between tags of a real workbook's parts.
  static constexpr std::size_t kPartLimit = std::size_t{4} << 20;

  explicit TagGapLimit(std::size_t limit) : limit_(limit) {}
  // `source` must outlive the returned source, and this object too.
  ByteSource counted(const ByteSource& source);
  void tag() { sinceTag_ = 0; }
  // Throws the DataError of a stretch beyond `limit`.
  [[noreturn]] static void refuse(std::size_t limit);

 private:
  std::size_t limit_;
  std::size_t sinceTag_ = 0;
};

}  // namespace gridwain
