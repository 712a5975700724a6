#pragma once

#include <exception>

#include "xml/TextPosition.h"

namespace gridwain {

// Expat is C: a C++ exception must never unwind through it. Callbacks run their work
// through `run`, which keeps the first failure and stops the parser; `check`, called
// after each parse call, rethrows that failure or turns expat's own error into an
// XmlError. The parser is held opaque so that headers never show expat.
class ExpatGuard {
 public:
  explicit ExpatGuard(void* parser) : parser_(parser) {}

  template <class Action>
  void run(Action&& action) {
    if (failure_) return;
    try {
      action();
    } catch (...) {
      failure_ = std::current_exception();
      stop();
    }
  }

  // `status` is the XML_Status the parse call returned.
  void check(int status) const;
  // Positions in errors count from `origin` once expat has read `contextColumns`
  // characters of context on its first line that the document does not hold.
  void setOrigin(TextPosition origin, unsigned long contextColumns) {
    origin_ = origin;
    contextColumns_ = contextColumns;
  }

 private:
  void stop();
  TextPosition documentPosition() const;

  void* parser_;
  std::exception_ptr failure_;
  TextPosition origin_;
  unsigned long contextColumns_ = 0;
};

}  // namespace gridwain
