#include "xml/StreamParser.h"

#include <gtest/gtest.h>

#include "gridwain/gridwain.h"
#include "base/ByteSource.h"

namespace gridwain {
namespace {

// Writes every event as one line: "<name attr=value>", "</name>", "text".
struct Recorder {
  std::vector<std::string> events;
  std::string stop_at;  // throws DataError at the start of this element

  void handleStartElement(std::string_view name, const XmlAttributes& attrs) {
    if (name == stop_at) throw DataError("stopped at " + stop_at);
    std::string event = "<" + std::string(name);
    attrs.forEach([&](std::string_view n, std::string_view v) { event += " " + std::string(n) + "=" + std::string(v); });
    events.push_back(event + ">");
  }
  void handleEndElement(std::string_view name) { events.push_back("</" + std::string(name) + ">"); }
  void handleCharData(std::string_view text) { events.push_back(std::string(text)); }
};

ByteSource byteByByte(const std::string& text) {
  return [&text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable -> std::size_t {
    if (offset == text.size() || capacity == 0) return 0;
    *buffer = text[offset++];
    return 1;
  };
}

using Events = std::vector<std::string>;

TEST(StreamParser, TextBetweenMarkupArrivesInOnePiece) {
  std::string xml = "<a>x&amp;y&#10;z\r\nq<b/>w</a>";
  Events expected{"<a>", "x&y\nz\nq", "<b>", "</b>", "w", "</a>"};
  Recorder whole;
  StreamParser(XmlEventSink::of(whole)).parse(textSource(xml));
  EXPECT_EQ(whole.events, expected);
  Recorder pieces;
  StreamParser(XmlEventSink::of(pieces)).parse(byteByByte(xml));
  EXPECT_EQ(pieces.events, expected);
}

TEST(StreamParser, DeclaredEncodingIsDecodedToUtf8) {
  Recorder recorder;
  StreamParser(XmlEventSink::of(recorder))
      .parse(textSource("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xe9</t>"));
  EXPECT_EQ(recorder.events, (Events{"<t>", "caf\xc3\xa9", "</t>"}));
}

TEST(StreamParser, NamesArriveAsWritten) {
  Recorder recorder;
  StreamParser(XmlEventSink::of(recorder)).parse(textSource(R"(<x:a xmlns:x="urn:x" r:id="rId1"><b:c/></x:a>)"));
  EXPECT_EQ(recorder.events, (Events{"<x:a xmlns:x=urn:x r:id=rId1>", "<b:c>", "</b:c>", "</x:a>"}));
}

TEST(StreamParser, HandlerFailurePassesThroughUnchanged) {
  Recorder recorder;
  recorder.stop_at = "stop";
  StreamParser parser(XmlEventSink::of(recorder));
  EXPECT_THROW(parser.parse(textSource("<a>t<stop/><after/></a>")), DataError);
  EXPECT_EQ(recorder.events, (Events{"<a>", "t"}));
}

TEST(StreamParser, DeepNestingIsNoProblem) {
  std::string xml;
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  Recorder recorder;
  StreamParser(XmlEventSink::of(recorder)).parse(textSource(xml));
  EXPECT_EQ(recorder.events.size(), 200000u);
}

}  // namespace
}  // namespace gridwain
