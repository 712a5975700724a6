#include "xml/StreamParser.h"

#include <expat.h>

#include <string>

#include "gridwain/errors.h"
#include "xml/FastScanner.h"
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
      p.flushText();
      if (p.skipped()) return;
      p.attributes_.clear();
      for (const XML_Char** a = attrs; *a; a += 2)
        p.attributes_.emplace_back(a[0], a[1]);
      p.sink_.start(name, XmlAttributes(p.attributes_));
    });
  }
  static void end(void* data, const XML_Char* name) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      p.flushText();
      if (!p.skipped()) p.sink_.end(name);
    });
  }
  static void text(void* data, const XML_Char* s, int len) {
    StreamParser& p = self(data);
    p.guard_.run([&] {
      if (p.pending_text_.size() + static_cast<std::size_t>(len) > kMaxTextBytes)
        throw DataError("a text of more than " + std::to_string(kMaxTextBytes >> 20) +
                        " MiB between two tags");
      p.pending_text_.append(s, static_cast<std::size_t>(len));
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
  XML_SetElementHandler(asExpat(parser_), &Callbacks::start, &Callbacks::end);
  XML_SetCharacterDataHandler(asExpat(parser_), &Callbacks::text);
}

StreamParser::~StreamParser() {
  XML_ParserFree(asExpat(parser_));
}

void StreamParser::flushText() {
  if (pending_text_.empty()) return;
  if (!skipped()) sink_.text(pending_text_);
  pending_text_.clear();
}

// Consumes one event of the replay's already delivered prefix.
bool StreamParser::skipped() {
  if (events_to_skip_ == 0) return false;
  --events_to_skip_;
  return true;
}

void StreamParser::parse(const ByteSource& source) {
  XML_Parser p = asExpat(parser_);
  for (;;) {
    void* buffer = XML_GetBuffer(p, kChunk);
    if (!buffer) throw std::bad_alloc();
    std::size_t n = source(static_cast<char*>(buffer), kChunk);
    guard_.check(XML_ParseBuffer(p, static_cast<int>(n), n == 0));
    if (n == 0) break;
  }
  flushText();
}

void StreamParser::parseReopenable(const ByteSourceOpener& open, ContentReader reader) {
  FastScanner scanner(sink_, reader);
  {
    ByteSource first = open();
    if (scanner.scan(first)) return;
  }
  events_to_skip_ = scanner.delivered();
  parse(open());
}

}  // namespace gridwain
