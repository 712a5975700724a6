#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/ExpatGuard.h"
#include "xml/FastScanner.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// Streaming XML parser (expat). Without namespace processing names arrive as written;
// with it, as expat's namespace triplets (see xml/XmlNames.h). The character data between
// two markup events reaches the sink in one piece.
// Failures thrown by the sink stop the parse and leave parse() unchanged; malformed
// XML throws XmlError. Elements nest at most kMaxElementDepth deep, their names open
// together within kMaxOpenNameBytes; a tag, comment or
// processing instruction holds at most kMaxTagBytes, a text kMaxTextBytes, and so does a
// document type declaration, whose attribute defaults hold at most kMaxDefaultBytes.
// Throws the DataError of a text beyond kMaxTextBytes.
[[noreturn]] void refuseLongText();

class StreamParser {
 public:
  // Names and values of the attribute defaults a document type declares, in all.
  static constexpr std::size_t kMaxDefaultBytes = std::size_t{4} << 10;
  enum class Names { as_written, resolved };
  explicit StreamParser(XmlEventSink sink, Names names = Names::as_written);
  ~StreamParser();
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  void parse(const ByteSource& source);
  // On the plain path the document goes through FastScanner, with `reader` taking the
  // elements it can, and expat goes on from where the scanner stops. The sink sees the
  // events expat alone would deliver either way.
  void parse(const ByteSource& source, ParsePath path, ContentReader reader = {});
  // The plain path from `seam` on: `source` holds the document after it.
  void parseFrom(const ScanSeam& seam, const ByteSource& source, ContentReader reader = {});

 private:
  struct Callbacks;
  void installHandlers();
  void continueAfter(const HandOver& handOver);
  void feed(std::string_view bytes, bool last);
  void checkTagBound(std::size_t fed);
  void checkTagLength() const;
  void checkDoctypeLength(std::uint64_t upTo) const;
  [[noreturn]] static void refuseLongTag();
  [[noreturn]] static void refuseManyDefaults();
  void flushText();
  // Counts an element opened, whose name has `nameLength` bytes.
  void opened(std::size_t nameLength);

  void* parser_;  // XML_Parser, kept opaque so that users never see expat
  XmlEventSink sink_;
  std::string pendingText_;
  std::vector<XmlAttribute> attributes_;  // the current start tag's, reused
  // The lengths of the open elements' names, and their sum.
  std::vector<std::size_t> openNameLengths_;
  std::size_t openNameBytes_ = 0;
  std::uint64_t fed_ = 0;                      // bytes given to expat, context included
  std::optional<std::uint64_t> doctypeStart_;  // where an unfinished DOCTYPE starts
  std::size_t defaultBytes_ = 0;               // attribute defaults declared so far
  ExpatGuard guard_;
};

}  // namespace gridwain
