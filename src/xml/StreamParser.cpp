#include "xml/StreamParser.h"

#include <expat.h>

#include <string>

#include "gridwain/gridwain.h"
#include "xml/FastScanner.h"

namespace gridwain {

namespace {
constexpr int kChunk = 1 << 18;
XML_Parser asExpat(void* p) { return static_cast<XML_Parser>(p); }
}  // namespace

// Expat is C: a C++ exception must never unwind through it. Each callback catches,
// stops the parser and keeps the failure for parse() to rethrow.
struct StreamParser::Callbacks {
  static StreamParser& self(void* data) { return *static_cast<StreamParser*>(data); }

  template <class Action>
  static void guarded(StreamParser& p, Action&& action) {
    if (p.failure_) return;
    try {
      action();
    } catch (...) {
      p.failure_ = std::current_exception();
      XML_StopParser(asExpat(p.parser_), XML_FALSE);
    }
  }
  static void start(void* data, const XML_Char* name, const XML_Char** attrs) {
    StreamParser& p = self(data);
    guarded(p, [&] {
      p.flushText();
      if (!p.skipped()) p.sink_.start(name, XmlAttributes(attrs));
    });
  }
  static void end(void* data, const XML_Char* name) {
    StreamParser& p = self(data);
    guarded(p, [&] {
      p.flushText();
      if (!p.skipped()) p.sink_.end(name);
    });
  }
  static void text(void* data, const XML_Char* s, int len) {
    StreamParser& p = self(data);
    guarded(p, [&] { p.pending_text_.append(s, static_cast<std::size_t>(len)); });
  }
};

StreamParser::StreamParser(XmlEventSink sink) : parser_(XML_ParserCreate(nullptr)), sink_(sink) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(asExpat(parser_), this);
  XML_SetElementHandler(asExpat(parser_), &Callbacks::start, &Callbacks::end);
  XML_SetCharacterDataHandler(asExpat(parser_), &Callbacks::text);
}

StreamParser::~StreamParser() { XML_ParserFree(asExpat(parser_)); }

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

void StreamParser::check(int status) {
  if (failure_) std::rethrow_exception(failure_);
  if (status != XML_STATUS_ERROR) return;
  XML_Parser p = asExpat(parser_);
  throw XmlError("malformed XML: " + std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                 std::to_string(XML_GetCurrentColumnNumber(p)));
}

void StreamParser::parse(const ByteSource& source) {
  XML_Parser p = asExpat(parser_);
  for (;;) {
    void* buffer = XML_GetBuffer(p, kChunk);
    if (!buffer) throw std::bad_alloc();
    std::size_t n = source(static_cast<char*>(buffer), kChunk);
    check(XML_ParseBuffer(p, static_cast<int>(n), n == 0));
    if (n == 0) break;
  }
  flushText();
}

void StreamParser::parse(std::string_view text) {
  // Expat copies what it is given into its own buffer: feeding a loaded sheet in chunks
  // keeps that copy small instead of doubling the sheet in memory.
  parse(textSource(text));
}

void StreamParser::parseReopenable(const ByteSourceOpener& open) {
  FastScanner scanner(sink_);
  {
    ByteSource first = open();
    if (scanner.scan(first)) return;
  }
  events_to_skip_ = scanner.delivered();
  parse(open());
}

}  // namespace gridwain
