#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace gridwain {

// The plain text that the fast scanner and the readers past its events take as written:
// what expat would deliver unchanged. Kept in one place, so that a reader's subset can
// never drift from the scanner's.

// Printable ASCII other than '<', '&', ']' and DEL.
inline bool isPlainTextByte(char c) {
  return c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != ']';
}

// The end of the run of plain text bytes that starts at `from` (at most the size of `bytes`).
std::size_t plainTextRunEnd(std::string_view bytes, std::size_t from);

inline constexpr int kIncompleteCharacter = -1;

// Length of the well-formed UTF-8 sequence of an XML character at p (not U+FFFE or
// U+FFFF); 0 when there is none, kIncompleteCharacter when it may continue past `end`.
int xmlCharacterLength(const char* p, const char* end);

// The character of a predefined entity ("amp" gives '&'); absent for any other name.
std::optional<char> predefinedEntity(std::string_view name);

// The length of the one character at `i` that expat delivers as written and plain runs
// leave out: tab, line feed, "]" not opening "]]>", well-formed UTF-8 of an XML
// character. 0 for anything else, or when the bytes end too soon to tell.
std::size_t otherTextCharacterLength(std::string_view bytes, std::size_t i);

// Decodes the text from `from` on that expat delivers as written or through a predefined
// entity, handing each piece to `append(std::string_view)`. Returns where it stopped: at
// the end of the bytes, at "<", or at anything else (a character reference, a carriage
// return, a character cut by the end of the bytes).
template <class Append>
std::size_t decodePlainText(std::string_view bytes, std::size_t from, Append&& append) {
  constexpr std::size_t kLongestEntity = 6;  // "&quot;"
  std::size_t i = from;
  for (;;) {
    std::size_t run = i;
    i = plainTextRunEnd(bytes, i);
    if (i > run) append(bytes.substr(run, i - run));
    if (i == bytes.size() || bytes[i] == '<') return i;
    if (bytes[i] == '&') {
      std::size_t semicolon = bytes.substr(0, i + kLongestEntity).find(';', i);
      if (semicolon == std::string_view::npos) return i;
      std::optional<char> character = predefinedEntity(bytes.substr(i + 1, semicolon - i - 1));
      if (!character) return i;
      append(std::string_view(&*character, 1));
      i = semicolon + 1;
      continue;
    }
    std::size_t length = otherTextCharacterLength(bytes, i);
    if (length == 0) return i;
    append(bytes.substr(i, length));
    i += length;
  }
}

}  // namespace gridwain
