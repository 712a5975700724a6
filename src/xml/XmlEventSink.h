#pragma once

#include <cstddef>
#include <string_view>

#include "xml/XmlAttributes.h"

namespace gridwain {

// The longest text between two markup events a parser holds. Spreadsheet programs keep a
// cell's text far below it; beyond it a part is refused rather than held in memory.
inline constexpr std::size_t kMaxTextBytes = std::size_t{32} << 20;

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
  void start(std::string_view name, const XmlAttributes& attrs) const {
    start_(self_, name, attrs);
  }
  void end(std::string_view name) const { end_(self_, name); }
  void text(std::string_view text) const { text_(self_, text); }

 private:
  void* self_ = nullptr;
  void (*start_)(void*, std::string_view, const XmlAttributes&) = nullptr;
  void (*end_)(void*, std::string_view) = nullptr;
  void (*text_)(void*, std::string_view) = nullptr;
};

// A handler's own reader of raw markup, offered by the fast scanner the bytes from each
// "<" of the content on (as far as they are read): it may take over a prefix made of
// whole, balanced elements that it understands completely, and returns how many bytes
// and how many events (as the sink would have received them) that prefix held. Taking
// nothing leaves everything to the events.
struct ContentReader {
  struct Taken {
    std::size_t bytes = 0;
    std::size_t events = 0;
  };
  template <class Handler>
  static ContentReader of(Handler& handler) {
    return {&handler, [](void* h, std::string_view bytes) {
              return static_cast<Handler*>(h)->readContent(bytes);
            }};
  }
  void* self = nullptr;
  Taken (*read)(void*, std::string_view) = nullptr;
};

}  // namespace gridwain
