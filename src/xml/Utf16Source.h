#pragma once

#include "base/ByteSource.h"

namespace gridwain {

// A part in UTF-16 (with a byte-order mark, or a first "<" in either byte order), read as
// UTF-8: the byte searches for blocks and escapes, the plain lexer and the chunk cuts all
// work on UTF-8. Its XML declaration then names UTF-8. A byte or code unit that UTF-16
// cannot decode becomes a byte UTF-8 never holds, so the XML parser rejects the part where
// it would have rejected the original. Any other part passes through unchanged.
ByteSource utf8Source(ByteSource source);

}  // namespace gridwain
