#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/XmlAttributes.h"

namespace gridwain {

// The workbook's shared-string table. All texts live in one contiguous buffer with an
// offset per entry, so a table of millions of strings costs little beyond its text.
class SharedStrings {
 public:
  SharedStrings() = default;

  // Streams the shared-strings part, appending one entry per string item.
  void parse(const ByteSource& source);
  // The same through the fast scanner, which reads the part again when it gives up.
  void parse(const ByteSourceOpener& open);
  // Rewrites CR, LF and tab as the two-character escapes \r, \n and \t.
  void escape_strings();
  // Rewrites CR, LF and tab as one space each.
  void replace_line_breaks();

  std::size_t size() const { return offsets_.size(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : offsets_[i - 1];
    return std::string_view(text_).substr(begin, offsets_[i] - begin);
  }
  void add(std::string_view entry);
  std::size_t memoryBytes() const { return text_.capacity() + offsets_.capacity() * sizeof(offsets_[0]); }

  // Streaming parser callbacks.
  void handleStartElement(std::string_view name, const XmlAttributes& attrs);
  void handleEndElement(std::string_view name);
  void handleCharData(std::string_view text);

 private:
  template <class Rewrite>
  void rewriteAll(Rewrite&& rewrite);
  void shrink();

  std::string text_;                 // every entry, back to back
  std::vector<std::uint64_t> offsets_;  // end of entry i in text_
  bool si = false;
  bool t = false;
  bool rPh = false;
  std::string value;
};

}  // namespace gridwain
