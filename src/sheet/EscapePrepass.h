#pragma once

#include <string>

#include "base/ByteSource.h"

namespace gridwain {

// Yields the bytes of `inner` rewritten so that, in each "<v>...</v>" element free of "<"
// and ">", the last character reference &#13;, &#9; and &#10; (in that order, one pass
// each) that has text on both sides becomes the two-character escape \r, \t or \n.
// Streams: it holds at most one value element besides a chunk of input.
ByteSource escapedSource(ByteSource inner);

// The same rewrite of a whole text.
void escapeSheetText(std::string& text);

}  // namespace gridwain
