#pragma once

#include <string_view>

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

}  // namespace gridwain
