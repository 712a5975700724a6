// The fast scanner against expat, shared by its test and its fuzz target: the events
// each path delivers for one document, a failure ending the list as "XmlError".
#pragma once

#include <string>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/XmlEvents.h"
#include "xml/FastScanner.h"
#include "xml/StreamParser.h"

namespace gridwain::test {

// The events of expat alone.
inline Events expatEvents(const std::string& xml) {
  EventRecorder recorder;
  try {
    StreamParser(XmlEventSink::of(recorder)).parse(textSource(xml));
  } catch (const XmlError&) {
    recorder.events.push_back("XmlError");
  }
  return recorder.events;
}

// The events of the scanner, with expat taking over where it gives up; `opens` counts
// how often the document was opened.
inline Events reopenableEvents(const std::string& xml, std::size_t piece, int* opens = nullptr) {
  EventRecorder recorder;
  try {
    StreamParser(XmlEventSink::of(recorder)).parseReopenable([&] {
      if (opens) ++*opens;
      return pieces(xml, piece);
    });
  } catch (const XmlError&) {
    recorder.events.push_back("XmlError");
  }
  return recorder.events;
}

// Whether the scanner reads the whole document without handing it to expat.
inline bool scannerFinishes(const std::string& xml, std::size_t piece = 1 << 20) {
  EventRecorder recorder;
  return FastScanner(XmlEventSink::of(recorder)).scan(pieces(xml, piece));
}

}  // namespace gridwain::test
