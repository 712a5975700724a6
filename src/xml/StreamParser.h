#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "xml/ByteSource.h"
#include "xml/XmlAttributes.h"

namespace gridwain {

// The three events a streaming reader reacts to, bound to any handler object with
//   void handleStartElement(std::string_view name, const XmlAttributes& attrs);
//   void handleEndElement(std::string_view name);
//   void handleCharData(std::string_view text);
class XmlEventSink {
 public:
  template <class Handler>
  static XmlEventSink of(Handler& handler) {
    XmlEventSink sink;
    sink.self_ = &handler;
    sink.start_ = [](void* h, std::string_view n, const XmlAttributes& a) {
      static_cast<Handler*>(h)->handleStartElement(n, a);
    };
    sink.end_ = [](void* h, std::string_view n) { static_cast<Handler*>(h)->handleEndElement(n); };
    sink.text_ = [](void* h, std::string_view t) { static_cast<Handler*>(h)->handleCharData(t); };
    return sink;
  }
  void start(std::string_view name, const XmlAttributes& attrs) const { start_(self_, name, attrs); }
  void end(std::string_view name) const { end_(self_, name); }
  void text(std::string_view text) const { text_(self_, text); }

 private:
  void* self_ = nullptr;
  void (*start_)(void*, std::string_view, const XmlAttributes&) = nullptr;
  void (*end_)(void*, std::string_view) = nullptr;
  void (*text_)(void*, std::string_view) = nullptr;
};

// Streaming XML parser without namespace processing: names arrive as written. The
// character data between two markup events reaches the sink in one piece.
// Failures thrown by the sink stop the parse and leave parse() unchanged; malformed
// XML throws XmlError.
class StreamParser {
 public:
  explicit StreamParser(XmlEventSink sink);
  ~StreamParser();
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  void parse(const ByteSource& source);
  void parse(std::string_view text);

 private:
  struct Callbacks;
  void flushText();
  void check(int status);

  void* parser_;  // XML_Parser, kept opaque so that users never see expat
  XmlEventSink sink_;
  std::string pending_text_;
  std::exception_ptr failure_;
};

}  // namespace gridwain
