#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gridwain/errors.h"

namespace gridwain {

// One listed output encoding: its names and how the C library's iconv calls it.
struct EncodingEntry {
  std::string name;
  std::vector<std::string> aliases;
  std::string iconvName;  // empty: UTF-8, written unchanged
  bool byteOrderMark = false;
};

const std::vector<EncodingEntry>& encodingTable();

// An encoding name as users write it: lower case, with "_" and " " written as "-".
std::string normaliseEncodingName(std::string_view name);

// Converts UTF-8 text into an output encoding, piece by piece.
class OutputEncoder {
 public:
  // Throws OutputError for a name that is neither listed nor known to iconv.
  explicit OutputEncoder(const std::string& name);
  ~OutputEncoder();
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;

  // Whether the output is UTF-8 as it stands, so that no conversion is needed.
  bool isUtf8() const { return iconv_ == nullptr; }
  // The bytes that start the output (a byte-order mark), or none.
  std::string_view preamble() const;
  // Appends `text`, which holds whole characters, encoded to `out`; on a character
  // without representation, `out` is left as it was and UnencodableCharacter is thrown.
  // A character the encoding writes as another one (cp932 writes U+00A5 as the byte of
  // "\\") has none either: each character must read back as itself.
  void encode(std::string_view text, std::string& out);
  // Appends what returns a stateful encoding to its initial state.
  void finish(std::string& out);

 private:
  // Opens the conversion into `iconvName`, and the read-back test unless the encoding
  // holds every character; false when iconv does not know the name.
  bool open(const std::string& iconvName, bool holdsEveryCharacter);
  // The first character of `text` that does not read back as itself, as encoded alone.
  std::optional<char32_t> firstOneWay(std::string_view text);
  // Whether `character`, the UTF-8 form of `code`, does; told once for each code.
  bool readsBack(char32_t code, std::string_view character);

  std::string name_;
  void* iconv_ = nullptr;  // iconv_t, absent for UTF-8
  bool byteOrderMark_ = false;
  // For the read-back test: iconv_t into and out of the encoding, absent when the
  // encoding is one of Unicode's, which hold every character.
  void* probe_ = nullptr;
  void* reverse_ = nullptr;
  // Per code point, once tested: whether it was, and whether it reads back.
  std::vector<std::uint64_t> tested_;
  std::vector<std::uint64_t> readsBack_;
};

}  // namespace gridwain
