// What parser tests share: a sink that records every event as one line, and byte
// sources that hand a text over in small pieces.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "xml/XmlAttributes.h"

namespace gridwain::test {

using Events = std::vector<std::string>;

// "S name [attr]=[value]", "E name" and "T text", one line per event.
struct EventRecorder {
  Events events;
  std::string stop_at;  // throws DataError at the start of this element

  void handleStartElement(std::string_view name, const XmlAttributes& attrs) {
    if (name == stop_at) throw DataError("stopped at " + stop_at);
    std::string event = "S " + std::string(name);
    attrs.forEach([&](std::string_view n, std::string_view v) {
      event += " [" + std::string(n) + "]=[" + std::string(v) + "]";
    });
    events.push_back(event);
  }
  void handleEndElement(std::string_view name) { events.push_back("E " + std::string(name)); }
  void handleCharData(std::string_view text) { events.push_back("T " + std::string(text)); }
};

// Hands out `text` at most `piece` bytes per read, so parsers see every token split.
inline ByteSource pieces(const std::string& text, std::size_t piece) {
  return [&text, piece, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    std::size_t n = std::min({capacity, piece, text.size() - offset});
    std::copy_n(text.data() + offset, n, buffer);
    offset += n;
    return n;
  };
}

inline ByteSource byteByByte(const std::string& text) {
  return pieces(text, 1);
}

}  // namespace gridwain::test
