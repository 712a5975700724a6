#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/ExpatGuard.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// Streaming XML parser (expat). Without namespace processing names arrive as written;
// with it, as expat's namespace triplets (see xml/XmlNames.h). The character data between
// two markup events reaches the sink in one piece.
// Failures thrown by the sink stop the parse and leave parse() unchanged; malformed
// XML throws XmlError.
class StreamParser {
 public:
  enum class Names { as_written, resolved };
  explicit StreamParser(XmlEventSink sink, Names names = Names::as_written);
  ~StreamParser();
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  void parse(const ByteSource& source);
  // Reads the document through FastScanner; when that gives up, parses a fresh copy
  // from open() with expat, withholding the events the scanner already delivered. The
  // sink sees expat's events either way.
  // `reader` may take over parts of the content on the fast path.
  void parseReopenable(const ByteSourceOpener& open, ContentReader reader = {});

 private:
  struct Callbacks;
  void flushText();
  bool skipped();

  void* parser_;  // XML_Parser, kept opaque so that users never see expat
  XmlEventSink sink_;
  std::string pending_text_;
  std::vector<XmlAttribute> attributes_;  // the current start tag's, reused
  std::size_t events_to_skip_ = 0;
  ExpatGuard guard_;
};

}  // namespace gridwain
