#include "xml/TextPosition.h"

#include <string.h>

#include <algorithm>
#include <cstdint>

#include "base/Text.h"

namespace gridwain {

namespace {

// Called on every chunk a parser reads: each count goes a word or a library search at a
// time.

std::size_t left(std::string_view bytes, const char* p) {
  return static_cast<std::size_t>(bytes.data() + bytes.size() - p);
}

std::size_t countByte(std::string_view bytes, char byte) {
  std::size_t n = 0;
  for (const char* p = bytes.data(); const void* hit = memchr(p, byte, left(bytes, p));) {
    ++n;
    p = static_cast<const char*>(hit) + 1;
  }
  return n;
}

// UTF-8 continuation bytes, 10xxxxxx: what a count of characters leaves out.
std::size_t continuationBytes(std::string_view bytes) {
  std::size_t n = 0, i = 0;
  for (; bytes.size() - i >= 8; i += 8) {
    std::uint64_t word = loadWord(bytes.data() + i);
    std::uint64_t marks = (word & ~(word << 1) & kWordHighBits) >> 7;  // 1 in each such byte
    n += static_cast<std::size_t>((marks * kWordLowBits) >> 56);
  }
  for (; i < bytes.size(); ++i)
    n += (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  return n;
}

const char* lastOf(std::string_view bytes, char byte) {
  return static_cast<const char*>(memrchr(bytes.data(), byte, bytes.size()));
}

}  // namespace

void TextPosition::advance(std::string_view bytes) {
  if (bytes.empty()) return;
  std::size_t breaks = countByte(bytes, '\n');
  for (const char* p = bytes.data(); const void* hit = memchr(p, '\r', left(bytes, p));) {
    p = static_cast<const char*>(hit) + 1;
    if (p == bytes.end() || *p != '\n') ++breaks;  // a CR LF pair is one line end
  }
  if (afterCarriageReturn && bytes[0] == '\n') --breaks;
  const char* last = std::max(lastOf(bytes, '\n'), lastOf(bytes, '\r'));
  std::string_view tail =
      last ? bytes.substr(static_cast<std::size_t>(last - bytes.data()) + 1) : bytes;
  unsigned long characters = tail.size() - continuationBytes(tail);
  line += breaks;
  column = last ? characters : column + characters;
  afterCarriageReturn = bytes.back() == '\r';
}

}  // namespace gridwain
