#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gridwain {

// Whether a byte continues a multi-byte sequence rather than starting a character.
inline bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes of `text` start a character (are not continuation bytes): the count of
// code points in valid UTF-8, cheap and allocation-free in any text.
std::size_t leadByteCount(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when the text is
// empty or starts with a byte that begins no well-formed sequence (overlong forms,
// surrogates and codes above U+10FFFF are not well-formed).
std::size_t utf8SequenceLength(std::string_view text);

// Appends the UTF-8 form of a code the caller knows to be a character (not a surrogate,
// at most U+10FFFF).
void appendUtf8(std::string& out, char32_t code);

// The UTF-8 form of a character code; absent for surrogates and codes above U+10FFFF,
// which have none.
std::optional<std::string> encodeUtf8(char32_t code);

// `text` less its last `count` characters (a character is one well-formed UTF-8 sequence,
// or else one byte); empty when it has no more than `count`.
std::string_view dropLastCharacters(std::string_view text, std::size_t count);

// The longest start of `text` of at most `maxBytes` bytes that ends between two
// characters (counted as dropLastCharacters counts them).
std::string_view leadingCharactersWithin(std::string_view text, std::size_t maxBytes);

// How many characters `text` has, counted as dropLastCharacters counts them.
std::size_t characterCount(std::string_view text);

// The character at the start of non-empty `text` decoded without validation, as a lead
// byte announces it: how spreadsheet column letters are numbered, whatever they hold.
struct LenientCharacter {
  char32_t code;
  std::size_t length;  // bytes the lead announces (may run past the text)
  bool complete;       // whether the text holds all of them
};
LenientCharacter leadingCharacter(std::string_view text);

// Lower-cases every letter (not only A to Z) of UTF-8 text; text after an incomplete or
// ill-formed sequence stays as it is.
std::string unicodeLower(std::string_view text);

}  // namespace gridwain
