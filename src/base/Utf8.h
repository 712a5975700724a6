#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gridwain {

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

// How many characters `text` has, counted as dropLastCharacters counts them.
std::size_t characterCount(std::string_view text);

}  // namespace gridwain
