#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/TextPosition.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// Where the plain lexer stopped, for the general parser to go on from there.
struct HandOver {
  // Markup that brings a fresh parser to the stopping point: the start tags of the open
  // elements, an empty root after the root ended, nothing before the root.
  std::string context;
  std::string_view rest;  // the bytes read from the stopping point on
  TextPosition position;  // of the stopping point in the document
};

// Where a scanner ran out of input between two events inside the root: what another
// scanner needs to go on from there as if it had read everything before.
struct ScanSeam {
  std::string openNames;                // names of the open elements, concatenated
  std::vector<std::size_t> nameStarts;  // where each name begins in openNames
  TextPosition position;                // of the seam in the document
  bool operator==(const ScanSeam& other) const {
    return openNames == other.openNames && nameStarts == other.nameStarts;
  }
};

// A hand-written lexer for the plain XML that worksheets are written in: UTF-8, no
// DOCTYPE, comments, processing instructions, CDATA, carriage returns or entity
// references beyond the predefined ones and character references. Within that subset it
// delivers exactly the events StreamParser's expat path delivers (names as written,
// coalesced text inside the root only). At anything else, malformed or merely unusual,
// it stops before delivering any of it: the text before a tag goes out only with the
// tag, so it stops at a boundary between events, and handOver() tells the general parser
// where to go on. It never reports errors itself. Failures thrown by the sink propagate.
class FastScanner {
 public:
  explicit FastScanner(XmlEventSink sink, ContentReader reader = {})
      : sink_(sink), reader_(reader) {}
  // Goes on from `seam`: the source starts right after it.
  FastScanner(XmlEventSink sink, ContentReader reader, const ScanSeam& seam);

  // True when the whole document was delivered; false when the scanner stopped.
  bool scan(const ByteSource& source);
  // After scan() returned false; valid until the scanner is destroyed.
  HandOver handOver() const;
  // After scan() returned false: the seam where the input ended, unless the scanner
  // stopped or the input ended inside a tag, a text or outside the root.
  std::optional<ScanSeam> seam() const;

 private:
  enum class Step { kDone, kNeedMore, kStop };
  enum class Place { kStart, kProlog, kContent, kEpilog };
  std::size_t boundary() const;
  void refill(const ByteSource& source);
  Step step();
  Step declaration();
  Step outsideRoot();
  Step markup();
  Step startTag();
  Step closeStartTag(const char* p, const char* end, std::string_view element);
  Step attribute(const char*& p, const char* end);
  Step endTag();
  Step text();
  Step textSpecial(const char*& p, const char* end);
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
  std::size_t pos_ = 0;  // first byte not yet lexed
  std::size_t end_ = 0;  // end of the bytes read so far
  bool atEof_ = false;
  Place place_ = Place::kStart;
  TextPosition origin_;  // of the first byte the buffer holds

  // The text since the last markup event: a run of the buffer, kept as a view until a
  // reference or a refill interrupts it, after whatever pendingText_ holds. The raw
  // bytes from textStart_ on stay in the buffer until the text goes out.
  static constexpr std::size_t kNoText = ~std::size_t{0};
  std::size_t textStart_ = kNoText;
  std::string pendingText_;
  std::size_t textBegin_ = 0;
  std::size_t textEnd_ = 0;
  std::string openNames_;                 // names of the open elements, concatenated
  std::vector<std::size_t> nameStarts_;   // where each open element's name begins in openNames_
  std::vector<XmlAttribute> attributes_;  // views into buffer_, valid until the next refill
};

}  // namespace gridwain
