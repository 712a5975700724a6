#pragma once

#include <string>

namespace gridwain {

// Rewrites, in each "<v>...</v>" element free of "<" and ">", the last character
// reference &#13;, &#9; and &#10; (in that order, one pass each) that has text on both
// sides as the two-character escape \r, \t or \n. One linear scan per reference.
void escapeSheetText(std::string& text);

}  // namespace gridwain
