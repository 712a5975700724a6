#pragma once

#include <cstddef>
#include <memory>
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
  void encode(std::string_view text, std::string& out);
  // Appends what returns a stateful encoding to its initial state.
  void finish(std::string& out);

 private:
  std::string name_;
  void* iconv_ = nullptr;  // iconv_t, absent for UTF-8
  bool byteOrderMark_ = false;
};

}  // namespace gridwain
