#include "xml/TextPosition.h"

#include <algorithm>

namespace gridwain {

void TextPosition::advance(std::string_view bytes) {
  if (bytes.empty()) return;
  auto breaks = static_cast<unsigned long>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (std::size_t at = bytes.find('\r'); at != std::string_view::npos;
       at = bytes.find('\r', at + 1))
    breaks += at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 0 : 1;
  if (afterCarriageReturn && bytes[0] == '\n') --breaks;
  std::size_t last = bytes.find_last_of("\r\n");
  std::string_view tail = last == std::string_view::npos ? bytes : bytes.substr(last + 1);
  // UTF-8 continuation bytes are the ones below -64 as signed chars.
  auto continuations = std::count_if(tail.begin(), tail.end(),
                                     [](char c) { return static_cast<signed char>(c) < -64; });
  unsigned long characters = tail.size() - static_cast<std::size_t>(continuations);
  line += breaks;
  column = last == std::string_view::npos ? column + characters : characters;
  afterCarriageReturn = bytes.back() == '\r';
}

}  // namespace gridwain
