/*
 * Decodes, encodes, counts and cuts UTF-8 text. Counting and cutting step through the text by the
 * strict check of utf8SequenceLength and take a byte that fails it as a character of its own, so
 * they always advance and accept any bytes. Lower-casing instead uses the lenient decoder, which
 * trusts the lead byte, and writes its results back through appendUtf8.
 */
#include "base/Utf8.h"

#include <locale.h>

#include <algorithm>
#include <cwctype>

namespace gridwain {

namespace {

// Length of the character at the start of `text`: one well-formed sequence, else one byte.
std::size_t characterLength(std::string_view text) {
  std::size_t length = utf8SequenceLength(text);
  return length ? length : 1;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t code;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could begin only overlong forms; F5 and above would exceed
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuationByte(static_cast<char>(byte))) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts from 2, becomes 0x82, then 0x20AC.
    code = (code << 6) | (byte & 0x3F);
  }
  // Indexed by sequence length. E0 80 80 has the right shape but decodes to 0, below 0x800, and is
  // refused as overlong.
  static constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallestOfLength[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // The lead takes the top four bits and two continuation bytes take six each, so U+20AC becomes
    // E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::optional<std::string> encodeUtf8(char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  std::string bytes;
  appendUtf8(bytes, code);
  return bytes;
}

std::string_view dropLastCharacters(std::string_view text, std::size_t count) {
  std::size_t total = characterCount(text);
  if (total <= count) return {};
  std::size_t at = 0;
  // Walks forward over the characters to keep, since stepping back from the end could not tell
  // stray continuation bytes from those of a whole sequence.
  for (std::size_t kept = total - count; kept > 0; --kept)
    at += characterLength(text.substr(at));
  return text.substr(0, at);
}

std::string_view leadingCharactersWithin(std::string_view text, std::size_t maxBytes) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = characterLength(text.substr(at));
    // A character that would cross the limit is left out whole: "a" followed by a two-byte
    // character, cut to 2 bytes, gives just "a".
    if (at + length > maxBytes) break;
    at += length;
  }
  return text.substr(0, at);
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count)
    at += characterLength(text.substr(at));
  return count;
}

std::size_t leadByteCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

LenientCharacter leadingCharacter(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  // A stray continuation byte, 80 to BF, counts as the lead of two bytes here, unlike in
  // utf8SequenceLength.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The shift strips the length marker from the lead: length 2 keeps the mask 0x1F, 3 keeps 0x0F
  // and 4 keeps 0x07.
  char32_t code = length == 1 ? lead : lead & (0xFFU >> (length + 1));
  // When the text ends early, the code is built from the bytes present only, and complete is
  // false.
  std::size_t present = std::min(length, text.size());
  for (std::size_t k = 1; k < present; ++k)
    code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  return {code, length, present == length};
}

std::string unicodeLower(std::string_view text) {
  // Created once and kept for the life of the process, so the result does not depend on the locale
  // the program has set.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
      ++i;
      continue;
    }
    LenientCharacter character = leadingCharacter(text.substr(i));
    // Everything from here on is copied unchanged, ASCII capitals included; the same happens at
    // the first non-ASCII byte if the locale could not be created.
    if (!character.complete || !utf8) {
      out.append(text.substr(i));
      break;
    }
    // The lower-case form can take a different number of bytes, so it is encoded afresh while i
    // moves by the source's length.
    appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(character.code), utf8)));
    i += character.length;
  }
  return out;
}

}  // namespace gridwain
