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

}  // namespace gridwain
