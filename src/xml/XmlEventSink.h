#pragma once

#include <cstddef>
#include <string_view>

#include "base/ByteSource.h"
#include "xml/TagGapLimit.h"
#include "xml/XmlAttributes.h"

namespace gridwain {

// The longest text between two markup events a parser holds. Spreadsheet programs keep a
// cell's text far below it; beyond it a part is refused rather than held in memory.
inline constexpr std::size_t kMaxTextBytes = std::size_t{32} << 20;
// The longest tag, comment or processing instruction a streaming parser holds, refused as
// TagGapLimit refuses a long stretch between tags.
inline constexpr std::size_t kMaxTagBytes = TagGapLimit::kPartLimit;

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

// A handler's own lexer of the elements it reads most, offered the bytes from each start
// tag of the content on (as far as they are read). measure() looks at one whole element
// there, without acting, and gives its length, or 0 for anything it does not take whole
// (an element nesting more than two deep included); take() then acts on the element the
// last measure() found, through the same handler steps its events would drive. Between
// the two the scanner delivers the text that came before the element.
struct ContentReader {
  template <class Handler>
  static ContentReader of(Handler& handler) {
    return {&handler,
            [](void* h, std::string_view bytes) {
              return static_cast<Handler*>(h)->measureElement(bytes);
            },
            [](void* h) { static_cast<Handler*>(h)->takeElement(); }};
  }
  explicit operator bool() const { return self != nullptr; }
  std::size_t measure(std::string_view bytes) const { return measureStep(self, bytes); }
  void take() const { takeStep(self); }

  void* self = nullptr;
  std::size_t (*measureStep)(void*, std::string_view) = nullptr;
  void (*takeStep)(void*) = nullptr;
};

// Which parser reads a streamed part: the plain lexer, which hands over to the general
// parser at the first thing outside its subset, or the general parser from the start.
// Tests and fuzzers force the general path to prove the two equal.
enum class ParsePath { plain, general };

}  // namespace gridwain
