#include "xml/StreamParser.h"

#include <expat.h>

#include <cstring>
#include <string>

#include "gridwain/errors.h"
#include "xml/FastScanner.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNames.h"

namespace gridwain {

namespace {
constexpr int kChunk = 1 << 18;
XML_Parser asExpat(void* p) {
  return static_cast<XML_Parser>(p);
}
}  // namespace

struct StreamParser::Callbacks {
  static StreamParser& self(void* data) { return *static_cast<StreamParser*>(data); }
  static void start(void* data, const XML_Char* name, const XML_Char** attrs) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      p.checkTagLength();
      p.flushText();
      if (p.openNameLengths_.size() >= kMaxElementDepth) refuseDeepNesting();
      p.opened(std::strlen(name));
      p.attributes_.clear();
      for (const XML_Char** a = attrs; *a; a += 2)
        p.attributes_.emplace_back(a[0], a[1]);
      p.sink_.start(name, XmlAttributes(p.attributes_));
    });
  }
  static void end(void* data, const XML_Char* name) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      p.checkTagLength();
      p.flushText();
      p.openNameBytes_ -= p.openNameLengths_.back();
      p.openNameLengths_.pop_back();
      p.sink_.end(name);
    });
  }
  static void markup(void* data, const XML_Char*) {
    StreamParser& p = self(data);
    p.guard_.run([&] { p.checkTagLength(); });
  }
  static void instruction(void* data, const XML_Char*, const XML_Char*) { markup(data, nullptr); }
  static void doctypeStart(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    StreamParser& p = self(data);
    p.doctypeStart_ = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(asExpat(p.parser_)));
  }
  static void doctypeEnd(void* data) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      p.checkDoctypeLength(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(asExpat(p.parser_))));
      p.doctypeStart_.reset();
    });
  }
  static void attributeDefault(void* data, const XML_Char*, const XML_Char* attribute,
                               const XML_Char*, const XML_Char* value, int) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      if (!value) return;
      p.defaultBytes_ += std::string_view(attribute).size() + std::string_view(value).size();
      if (p.defaultBytes_ > kMaxDefaultBytes) refuseManyDefaults();
    });
  }
  static void text(void* data, const XML_Char* s, int len) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      if (p.pendingText_.size() + static_cast<std::size_t>(len) > kMaxTextBytes) refuseLongText();
      p.pendingText_.append(s, static_cast<std::size_t>(len));
    });
  }
};

namespace {
XML_Parser createParser(StreamParser::Names names) {
  if (names == StreamParser::Names::as_written) return XML_ParserCreate(nullptr);
  XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  if (parser) XML_SetReturnNSTriplet(parser, 1);
  return parser;
}
}  // namespace

StreamParser::StreamParser(XmlEventSink sink, Names names)
    : parser_(createParser(names)), sink_(sink), guard_(parser_) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(asExpat(parser_), this);
  XML_SetCommentHandler(asExpat(parser_), &Callbacks::markup);
  XML_SetProcessingInstructionHandler(asExpat(parser_), &Callbacks::instruction);
  XML_SetDoctypeDeclHandler(asExpat(parser_), &Callbacks::doctypeStart, &Callbacks::doctypeEnd);
  XML_SetAttlistDeclHandler(asExpat(parser_), &Callbacks::attributeDefault);
  installHandlers();
}

void StreamParser::installHandlers() {
  XML_SetElementHandler(asExpat(parser_), &Callbacks::start, &Callbacks::end);
  XML_SetCharacterDataHandler(asExpat(parser_), &Callbacks::text);
}

StreamParser::~StreamParser() {
  XML_ParserFree(asExpat(parser_));
}

void StreamParser::flushText() {
  if (pendingText_.empty()) return;
  sink_.text(pendingText_);
  pendingText_.clear();
}

void StreamParser::feed(std::string_view bytes, bool last) {
  guard_.check(XML_Parse(asExpat(parser_), bytes.data(), static_cast<int>(bytes.size()), last));
  checkTagBound(bytes.size());
}

// Expat keeps an unfinished token whole and scans it again with every chunk: bounding
// it keeps both memory and time linear in the part. A token is refused as soon as its
// bytes read so far exceed the bound, and a tag, comment or processing instruction that
// ends within a chunk when it reaches its handler, so that where reads end never matters.
void StreamParser::checkTagBound(std::size_t fed) {
  fed_ += fed;
  XML_Index at = XML_GetCurrentByteIndex(asExpat(parser_));
  if (at >= 0 && fed_ - static_cast<std::uint64_t>(at) > kMaxTagBytes) refuseLongTag();
  checkDoctypeLength(fed_);
}

// A document type declaration is read declaration by declaration, each of them short: it
// is bounded whole, as one tag is, since expat keeps every entity and default it declares.
void StreamParser::checkDoctypeLength(std::uint64_t upTo) const {
  if (doctypeStart_ && upTo - *doctypeStart_ > kMaxTagBytes) refuseLongTag();
}

// Expat gives every start tag of an element the defaults its attribute list declares: a
// few bytes of declaration would otherwise weigh on every cell.
void StreamParser::refuseManyDefaults() {
  throw DataError("part too large: its document type declares more than " +
                  std::to_string(kMaxDefaultBytes >> 10) + " KiB of attribute defaults");
}

void StreamParser::checkTagLength() const {
  if (static_cast<std::size_t>(XML_GetCurrentByteCount(asExpat(parser_))) > kMaxTagBytes)
    refuseLongTag();
}

void refuseLongText() {
  throw DataError("a text of more than " + std::to_string(kMaxTextBytes >> 20) +
                  " MiB between two tags");
}

void StreamParser::refuseLongTag() {
  TagGapLimit::refuse(kMaxTagBytes);
}

void StreamParser::parse(const ByteSource& source) {
  XML_Parser p = asExpat(parser_);
  for (;;) {
    void* buffer = XML_GetBuffer(p, kChunk);
    if (!buffer) throw std::bad_alloc();
    std::size_t n = source(static_cast<char*>(buffer), kChunk);
    guard_.check(XML_ParseBuffer(p, static_cast<int>(n), n == 0));
    checkTagBound(n);
    if (n == 0) break;
  }
  flushText();
}

void StreamParser::parse(const ByteSource& source, ParsePath path, ContentReader reader) {
  if (path == ParsePath::plain) {
    FastScanner scanner(sink_, reader);
    if (scanner.scan(source)) return;
    continueAfter(scanner.handOver());
  }
  parse(source);
}

void StreamParser::parseFrom(const ScanSeam& seam, const ByteSource& source, ContentReader reader) {
  FastScanner scanner(sink_, reader, seam);
  if (scanner.scan(source)) return;
  continueAfter(scanner.handOver());
  parse(source);
}

void StreamParser::opened(std::size_t nameLength) {
  if (nameLength > kMaxOpenNameBytes - openNameBytes_) refuseLongOpenNames();
  openNameBytes_ += nameLength;
  openNameLengths_.push_back(nameLength);
}

// Brings expat, without handlers, through markup that stands for what the scanner
// delivered, then lets it read the document from the scanner's stopping point on.
void StreamParser::continueAfter(const HandOver& handOver) {
  XML_SetElementHandler(asExpat(parser_), nullptr, nullptr);
  XML_SetCharacterDataHandler(asExpat(parser_), nullptr);
  feed(handOver.context, false);
  installHandlers();
  // The context is "<name>" for each element open, after "<x/>" in the epilog.
  for (std::size_t at = 0; (at = handOver.context.find('<', at)) != std::string::npos;) {
    std::size_t close = handOver.context.find('>', at);
    if (handOver.context[close - 1] != '/') opened(close - at - 1);
    at = close;
  }
  guard_.setOrigin(handOver.position, static_cast<unsigned long>(handOver.context.size()));
  feed(handOver.rest, false);
}

}  // namespace gridwain
