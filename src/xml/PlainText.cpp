#include "xml/PlainText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Text.h"
#include "base/Utf8.h"

namespace gridwain {

namespace {

// Whether the eight bytes at p are all plain text bytes: runs are skipped a word at a time.
bool isPlainTextWord(const char* p) {
  std::uint64_t word = loadWord(p);
  return (word & kWordHighBits) == 0 && !wordHasByteBelow(word, 0x20) && !wordHasByte(word, '<') &&
         !wordHasByte(word, '&') && !wordHasByte(word, ']') && !wordHasByte(word, 0x7F);
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at p that is not a plain text byte. Signed bytes
// below 0x20 are the control bytes and every byte from 0x80 on.
unsigned notPlainBlockMask(const char* p) {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i outside = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                 _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
  __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('&')),
                                             _mm_cmpeq_epi8(block, _mm_set1_epi8(']'))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(outside, markup)));
}
#endif

}  // namespace

std::size_t plainTextRunEnd(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes a step while they last; the word and byte steps below take the rest.
  for (; bytes.size() - i >= 16; i += 16)
    if (unsigned mask = notPlainBlockMask(bytes.data() + i))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
#endif
  while (bytes.size() - i >= 8 && isPlainTextWord(bytes.data() + i))
    i += 8;
  while (i < bytes.size() && isPlainTextByte(bytes[i]))
    ++i;
  return i;
}

int xmlCharacterLength(const char* p, const char* end) {
  auto byte = [&](int i) { return static_cast<unsigned char>(p[i]); };
  unsigned lead = byte(0);
  int announced = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (announced == 0) return 0;
  if (end - p < announced) return kIncompleteCharacter;
  auto length = static_cast<int>(
      utf8SequenceLength(std::string_view(p, static_cast<std::size_t>(announced))));
  if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;  // U+FFFE and U+FFFF
  return length;
}

std::size_t otherTextCharacterLength(std::string_view bytes, std::size_t i) {
  char c = bytes[i];
  if (c == '\t' || c == '\n') return 1;
  if (c == ']') return bytes.size() - i >= 3 && bytes.substr(i, 3) != "]]>" ? 1 : 0;
  int length = xmlCharacterLength(bytes.data() + i, bytes.data() + bytes.size());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::optional<char> predefinedEntity(std::string_view name) {
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

}  // namespace gridwain
