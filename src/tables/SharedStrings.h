#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "base/GrowableArray.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// The workbook's shared-string table. All texts live in one contiguous buffer with an
// offset per entry, so a table of millions of strings costs little beyond its text.
class SharedStrings {
 public:
  SharedStrings() = default;

  // The most a table may take, text and offsets: more is refused with DataError.
  static constexpr std::size_t kMaxBytes = std::size_t{2} << 30;

  // Streams the shared-strings part, appending one entry per string item.
  void parse(const ByteSource& source, ParsePath path = ParsePath::plain,
             std::size_t maxBytes = kMaxBytes);
  // Rewrites CR, LF and tab as the two-character escapes \r, \n and \t.
  void escapeStrings();
  // Rewrites CR, LF and tab as one space each.
  void replaceLineBreaks();

  std::size_t size() const { return offsets_.size(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : offsets_[i - 1];
    return text_.view().substr(begin, offsets_[i] - begin);
  }
  void add(std::string_view entry);
  std::size_t memoryBytes() const { return text_.memoryBytes() + offsets_.memoryBytes(); }

  // Streaming parser callbacks.
  void handleStartElement(std::string_view name, const XmlAttributes& attrs);
  void handleEndElement(std::string_view name);
  void handleCharData(std::string_view text);
  // The plain lexer's content reader: takes plain items ("<si><t>text</t></si>") whole.
  std::size_t measureElement(std::string_view bytes);
  void takeElement();

 private:
  template <class Rewrite>
  void rewriteAll(Rewrite&& rewrite);
  void finish();
  std::size_t entryBegin() const { return offsets_.empty() ? 0 : offsets_.back(); }
  void endEntry();
  void reopenLastEntry();

  // Every entry back to back; the item being read is appended in place beyond the last.
  GrowableText text_;
  GrowableArray<std::uint64_t> offsets_;  // end of entry i in text_
  bool si = false;
  bool t = false;
  bool rPh = false;
  // Between the end of an item and the start of the next, the text collected is still the
  // last entry's: an end of an item without a start of its own adds that text again.
  bool lastEntryOpen_ = false;
  std::size_t maxBytes_ = kMaxBytes;
};

}  // namespace gridwain
