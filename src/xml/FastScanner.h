#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// A hand-written reader for the plain XML that worksheets are written in: UTF-8, no
// DOCTYPE, comments, processing instructions, CDATA, carriage returns or entity
// references beyond the predefined ones and character references. Within that subset it
// delivers exactly the events StreamParser's expat path delivers (names as written,
// coalesced text inside the root only). On anything else, malformed or merely unusual,
// it gives up and leaves the document to expat; it never reports errors itself.
// Failures thrown by the sink propagate unchanged.
class FastScanner {
 public:
  explicit FastScanner(XmlEventSink sink, ContentReader reader = {})
      : sink_(sink), reader_(reader) {}

  // True when the whole document was delivered; false when the scanner gave up after
  // delivering delivered() events.
  bool scan(const ByteSource& source);
  std::size_t delivered() const { return delivered_; }

 private:
  enum class Step { kDone, kNeedMore, kGiveUp };
  enum class Place { kStart, kProlog, kContent, kEpilog };
  void refill(const ByteSource& source);
  Step step();
  Step declaration();
  Step outsideRoot();
  Step markup();
  bool readContent();
  Step startTag();
  Step endTag();
  Step text();
  Step reference(const char*& p, const char* end);
  Step attributeValue(const char*& p, const char* end);
  void deliverStart(std::string_view name, bool empty);
  void keepText(const char* from, const char* to);
  void materializeText();
  void flushText();

  XmlEventSink sink_;
  ContentReader reader_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;  // first unconsumed byte
  std::size_t end_ = 0;  // end of the bytes read so far
  bool at_eof_ = false;
  Place place_ = Place::kStart;
  std::size_t delivered_ = 0;

  // The text since the last markup event: a run of the buffer, kept as a view until a
  // reference or a refill interrupts it, after whatever pending_text_ holds.
  std::string pending_text_;
  std::size_t text_begin_ = 0;
  std::size_t text_end_ = 0;
  std::string open_names_;                // names of the open elements, concatenated
  std::vector<std::size_t> name_starts_;  // where each open element's name begins in open_names_
  std::vector<XmlAttribute> attributes_;  // views into buffer_, valid until the next refill
};

}  // namespace gridwain
