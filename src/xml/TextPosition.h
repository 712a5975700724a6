#pragma once

#include <string_view>

namespace gridwain {

// A place in a document as expat counts it: lines from 1 (ended by LF, CR or CR LF),
// columns from 0, in characters.
struct TextPosition {
  unsigned long line = 1;
  unsigned long column = 0;
  bool afterCarriageReturn = false;  // a line feed next ends no further line

  // Moves past `bytes`.
  void advance(std::string_view bytes);
};

}  // namespace gridwain
