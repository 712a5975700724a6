#pragma once

#include <string>

#include "base/ByteSource.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// Yields the bytes of `inner` rewritten so that, in each "<v>...</v>" element free of "<"
// and ">", the last character reference &#13;, &#9; and &#10; (in that order, one pass
// each) that has text on both sides becomes the two-character escape \r, \t or \n.
// Streams: it holds at most one value element besides a chunk of input. On the plain path
// the text before the first "&#" of a chunk is passed on in bulk, without a look at its
// values; the general path looks at every value.
ByteSource escapedSource(ByteSource inner, ParsePath path = ParsePath::plain);

// The same rewrite of a whole text.
void escapeSheetText(std::string& text);

}  // namespace gridwain
