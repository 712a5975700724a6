#include "xml/StreamParser.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/XmlEvents.h"

namespace gridwain {
namespace {

using test::byteByByte;
using test::Events;
using Recorder = test::EventRecorder;

TEST(StreamParser, TextBetweenMarkupArrivesInOnePiece) {
  std::string xml = "<a>x&amp;y&#10;z\r\nq<b/>w</a>";
  Events expected{"S a", "T x&y\nz\nq", "S b", "E b", "T w", "E a"};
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
  EXPECT_EQ(recorder.events, (Events{"S t", "T caf\xc3\xa9", "E t"}));
}

TEST(StreamParser, NamesArriveAsWritten) {
  Recorder recorder;
  StreamParser(XmlEventSink::of(recorder))
      .parse(textSource(R"(<x:a xmlns:x="urn:x" r:id="rId1"><b:c/></x:a>)"));
  EXPECT_EQ(recorder.events,
            (Events{"S x:a [xmlns:x]=[urn:x] [r:id]=[rId1]", "S b:c", "E b:c", "E x:a"}));
}

TEST(StreamParser, HandlerFailurePassesThroughUnchanged) {
  Recorder recorder;
  recorder.stop_at = "stop";
  StreamParser parser(XmlEventSink::of(recorder));
  EXPECT_THROW(parser.parse(textSource("<a>t<stop/><after/></a>")), DataError);
  EXPECT_EQ(recorder.events, (Events{"S a", "T t"}));
}

// Ten million nested elements take a few bytes each in a part, and as many events.
TEST(StreamParser, DeepNestingIsRefusedAtTheBound) {
  std::string xml;
  for (int i = 0; i < 100000; ++i)
    xml += "<a>";
  for (int i = 0; i < 100000; ++i)
    xml += "</a>";
  Recorder recorder;
  EXPECT_THROW(StreamParser(XmlEventSink::of(recorder)).parse(textSource(xml)), XmlError);
  EXPECT_EQ(recorder.events.size(), kMaxElementDepth);
}

}  // namespace
}  // namespace gridwain
