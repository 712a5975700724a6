/*
 * Feeds byte sources to StreamParser and compares the calls its sink receives, written as strings:
 * "S" for a start tag with its attributes, "T" for text, "E" for an end tag. Refusal tests also
 * check what arrived before the exception, since events are delivered while parsing goes on and
 * are not taken back.
 */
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
  // The references and the line end, with \r\n read as \n, must not split the text: one T event
  // runs up to the next tag, even when a read ends inside "&amp;".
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
  // The prefixes r and b are never declared, yet this parses: names are not resolved here, and
  // xmlns:x is handed over like an ordinary attribute.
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
  // The start tag that goes past the bound is refused before it reaches the sink, and no end
  // events follow, so the count is exactly the bound.
  EXPECT_EQ(recorder.events.size(), kMaxElementDepth);
}

// Expat keeps what a document type declares, and gives each start tag the defaults of its
// element: both are bounded, however the declaration arrives, and small ones still work.
TEST(StreamParser, DocumentTypeDeclarationsAreBounded) {
  auto doctype = [](const std::string& subset) {
    return "<!DOCTYPE a [" + subset + "]><a><c/></a>";
  };
  std::string entities;
  for (int i = 0; entities.size() <= kMaxTagBytes; ++i)
    entities += "<!ENTITY e" + std::to_string(i) + " \"" + std::string(100, 'x') + "\">";
  std::string defaults;
  // The 50 values alone are 4000 bytes, below 4 KiB (4096). The names a0 to a49 add 140, so the
  // case depends on more than the values being counted.
  for (int i = 0; i < 50; ++i)
    defaults += "<!ATTLIST c a" + std::to_string(i) + " CDATA \"" + std::string(80, 'd') + "\">";
  struct Case {
    const char* name;
    std::string xml;
    std::string refusal;  // empty: parsed
  };
  const Case cases[] = {
      {"ManyEntities", doctype(entities), "part too large: over 4 MiB of XML between two tags"},
      {"ManyDefaults", doctype(defaults),
       "part too large: its document type declares more than 4 KiB of attribute defaults"},
      {"SmallOnes", doctype("<!ENTITY e \"x\"><!ATTLIST c t CDATA \"s\">"), ""},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1} << 16, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Recorder recorder;
      StreamParser parser(XmlEventSink::of(recorder));
      if (c.refusal.empty()) {
        parser.parse(test::pieces(c.xml, piece));
        // `<c/>` is written without attributes, so t can only come from the declared default.
        EXPECT_EQ(recorder.events, (Events{"S a", "S c [t]=[s]", "E c", "E a"}));
        continue;
      }
      try {
        parser.parse(test::pieces(c.xml, piece));
        ADD_FAILURE() << "parsed";
      } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()), c.refusal);
      }
      // Even the start of `a` is missing, so too many defaults for `c` are refused before any
      // element is reported, not when `c` opens.
      EXPECT_EQ(recorder.events, Events{});
    }
  }
}

}  // namespace
}  // namespace gridwain
