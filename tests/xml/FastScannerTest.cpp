/*
 * Compares the plain parse path, where FastScanner reads a subset of XML and hands over to expat
 * at whatever it does not take, with the general path as the reference. The events and the failure
 * of a document must be the same on both, however its bytes are cut into pieces. A table of small
 * documents, random mutations of one worksheet, late handovers, malformed ends and size bounds all
 * go through that comparison. Other tests drive FastScanner directly, to show that it finishes a
 * document alone or passes it on at a seam.
 */
#include "xml/FastScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/ScannerDifferential.h"
#include "support/XmlEvents.h"
#include "xml/StreamParser.h"
#include "xml/TextPosition.h"
#include "xml/XmlDocument.h"

namespace gridwain {
namespace {

using test::Events;
using test::pieces;
using Recorder = test::EventRecorder;

using test::eventsOutcome;
using test::scannerFinishes;

// The outcome is one string with the events line by line and, if the parse failed, a line starting
// with "failure: ". A document that must be refused can therefore be compared just like one that
// parses.
std::string generalEvents(const std::string& xml) {
  return eventsOutcome(xml, ParsePath::general);
}
// The piece size sets how finely the input is cut. A small one makes tokens straddle reads, while
// 1 << 20 is larger than most documents here and delivers them whole.
std::string plainEvents(const std::string& xml, std::size_t piece) {
  return eventsOutcome(xml, ParsePath::plain, piece);
}

// This must stay within what the scanner takes, since one test requires it to finish the text
// alone at every split. Inside that limit it is varied on purpose: both quote styles, spaces
// around = and before >, references in text, characters of two to four bytes, "]x] >" as a near
// miss of the forbidden "]]>", a bare > in an attribute, and the prefix x14ac, which is used
// without being declared.
const std::string kWorksheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "mc:Ignorable=\"x14ac\">"
    "<dimension ref=\"A1:D4\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
    "<selection activeCell=\"B3\" sqref=\"B3\"/></sheetView></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>"
    "<cols><col min=\"1\" max=\"1\" width=\"12.5\" customWidth=\"1\"/></cols>\n"
    "<sheetData>\n"
    "  <row r=\"1\" spans=\"1:4\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" s=\"2\"><v>44570.25</v></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>\n"
    "  <row r=\"2\" spans=\"1:4\"><c r=\"A2\"><v>-1.5E-3</v></c><c r=\"B2\" "
    "t=\"str\"><f>A2&amp;\"x\"</f>"
    "<v>x &lt;y&gt; &quot;z&quot; &apos;w&apos; &#65;&#x42;&#x20AC;&#128512;</v></c>"
    "<c r='C2' t='inlineStr'><is><t xml:space=\"preserve\">  caf\xc3\xa9 \xe2\x82\xac "
    "\xf0\x9f\x98\x80\t\n"
    "  ]x] > </t></is></c><c r=\"D2\" t=\"e\"><v>#N/A</v></c></row>\n"
    "  <row r = \"4\"\tht=\"20\" customHeight=\"1\" ><c r=\"A4\" s=\"1\"/><c "
    "r=\"D4\"><v>7</v></c></row >\n"
    "</sheetData>"
    "<mergeCells count=\"1\"><mergeCell ref=\"A4:C4\"/></mergeCells>"
    "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\" display=\"a > b\"/></hyperlinks>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/>"
    "</worksheet>\n";

// The flag tells who finishes the document, not whether it is valid: a comment in text is
// well-formed XML and still has false here.
struct DocumentCase {
  const char* label;
  std::string xml;
  bool within_subset;  // the scanner must finish it without expat
};

class FastScannerDocuments : public testing::TestWithParam<DocumentCase> {};

// Equal events alone would not show that the scanner did the work, because expat could have taken
// over unnoticed. The last check therefore pins the subset in both directions, and a change to
// what the scanner accepts has to be matched in the table.
TEST_P(FastScannerDocuments, DeliversExpatsEvents) {
  const DocumentCase& c = GetParam();
  std::string expected = generalEvents(c.xml);
  EXPECT_EQ(plainEvents(c.xml, 1 << 20), expected);
  EXPECT_EQ(plainEvents(c.xml, 3), expected);
  EXPECT_EQ(scannerFinishes(c.xml), c.within_subset);
}

// Some neighbouring cases mark the edge of the subset. Carriage returns are taken around the root
// but not in a tag or in text, and &#9; is taken in text while &#13; is not. In the two encoding
// cases a careless case-insensitive comparison would be fooled: 0x0D with bit 0x20 set is 0x2D,
// the hyphen, and 0x18 becomes 0x38, the digit 8. Declaring such an encoding as UTF-8 would hide
// an error that expat reports.
INSTANTIATE_TEST_SUITE_P(
    Table, FastScannerDocuments,
    testing::Values(
        DocumentCase{"Worksheet", kWorksheet, true},
        DocumentCase{"NoDeclaration", "<a>x</a>", true},
        DocumentCase{"Bom", "\xEF\xBB\xBF<a>x</a>", true},
        DocumentCase{"BomAndDeclaration", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>",
                     true},
        DocumentCase{"DeclarationSpacing",
                     "<?xml version = \"1.0\"\tencoding=\"Utf-8\" standalone='no' ?>\n\n<a/>\n",
                     true},
        DocumentCase{"WhitespaceAroundRoot", " \n\t<a>\n</a> \n\t", true},
        DocumentCase{"CarriageReturnsAroundRoot", "<?xml version=\"1.0\"?>\r\n<a>x</a>\r\r\n\r",
                     true},
        DocumentCase{"CarriageReturnInTag", "<a\r\nb='1'/>", false},
        DocumentCase{"EmptyRootWithAttributes", "<a b='1' c=\"'\" d='\"'/>", true},
        DocumentCase{"AttributeValueMarkupLike", "<a b='x>y]]>' c=''/>", true},
        DocumentCase{"NamesWithPunctuation", "<_a:b.c-d x:y-z.1='v'><:e/></_a:b.c-d>", true},
        DocumentCase{"XmlnsAttributesAsWritten", "<x:a xmlns:x='urn:x' xmlns='urn:d'><x:b/></x:a>",
                     true},
        DocumentCase{"TextAcrossEmptyElement", "<a>one<b/>two</a>", true},
        DocumentCase{"ReferencesOnlyText", "<a>&amp;&#9;&#10;&#x10FFFF;&#xfffd;</a>", true},
        DocumentCase{"EncodingLatin1",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xe9</t>", false},
        // Bytes that equal a letter of "utf-8" only once bit 0x20 is set.
        DocumentCase{"EncodingCarriageReturnForHyphen",
                     "<?xml version=\"1.0\" encoding=\"utf\r8\"?><t/>", false},
        DocumentCase{"EncodingControlForEight", "<?xml version=\"1.0\" encoding=\"utf-\x18\"?><t/>",
                     false},
        DocumentCase{"VersionOnePointOne", "<?xml version=\"1.1\"?><t/>", false},
        DocumentCase{"DeclarationNotAtStart", " <?xml version=\"1.0\"?><t/>", false},
        DocumentCase{"Doctype", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", false},
        DocumentCase{"CommentInText", "<a>x<!-- c -->y</a>", false},
        DocumentCase{"CdataInText", "<a>x<![CDATA[<&]]>y</a>", false},
        DocumentCase{"ProcessingInstructionInText", "<a>x<?pi d?>y</a>", false},
        DocumentCase{"CommentAfterRoot", "<a>x</a><!-- c -->", false},
        DocumentCase{"CarriageReturnInText", "<a>x\r\ny</a>", false},
        DocumentCase{"CarriageReturnReference", "<a>x&#13;y</a>", false},
        DocumentCase{"TabInAttribute", "<a b='x\ty'/>", false},
        DocumentCase{"ReferenceInAttribute", "<a b='x&amp;y'/>", false},
        DocumentCase{"UndefinedEntity", "<a>&nbsp;</a>", false},
        DocumentCase{"ReferenceToNul", "<a>&#0;</a>", false},
        DocumentCase{"ReferenceBeyondUnicode", "<a>&#x110000;</a>", false},
        DocumentCase{"UppercaseHexMarker", "<a>&#X41;</a>", false},
        DocumentCase{"CdataEndInText", "<a>x]]>y</a>", false},
        DocumentCase{"DuplicateAttribute", "<a b='1' b='2'/>", false},
        DocumentCase{"NoSpaceBetweenAttributes", "<a b='1'c='2'/>", false},
        DocumentCase{"UnquotedAttribute", "<a b=1/>", false},
        DocumentCase{"NonAsciiName", "<caf\xc3\xa9/>", false},
        DocumentCase{"MismatchedEndTag", "<a><b>x</c></a>", false},
        DocumentCase{"TwoRoots", "<a/><b/>", false}, DocumentCase{"TextAfterRoot", "<a/>x", false},
        DocumentCase{"Truncated", "<a><b>x</b>", false}, DocumentCase{"Empty", "", false},
        DocumentCase{"OverlongUtf8", "<a>\xc0\xaf</a>", false},
        DocumentCase{"Surrogate", "<a>\xed\xa0\x80</a>", false},
        DocumentCase{"NonCharacterFFFE", "<a>\xef\xbf\xbe</a>", false},
        DocumentCase{"ControlCharacter", "<a>\x01</a>", false},
        DocumentCase{"TruncatedUtf8", "<a>\xe2\x82</a>", false}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.label); });

// Mutates the worksheet the way damaged or unusual files differ from plain ones.
class Mutator {
 public:
  // Applies one random change to a copy. The position runs from 0 to the size inclusive, so an
  // insertion may also land at the very end.
  std::string mutate(std::string xml) {
    std::size_t at = next(xml.size() + 1);
    // Two of the six outcomes insert a snippet, which makes insertion twice as likely as any other
    // change.
    switch (next(6)) {
      case 0:
        // The mask is between 1 and 255, never 0, so the chosen byte really changes. The position
        // is clamped because it may be one past the last byte.
        if (!xml.empty()) xml[std::min(at, xml.size() - 1)] ^= static_cast<char>(1 + next(255));
        break;
      case 1:
      case 2:
        // Half of the insertions go anywhere, which mostly means inside markup, and the other half
        // go right behind a >, where text is more likely.
        xml.insert(next(2) ? at : afterSomeTag(xml), kSnippets[next(std::size(kSnippets))]);
        break;
      case 3:
        if (at < xml.size()) xml.erase(at, 1 + next(3));
        break;
      case 4:
        // Cuts the document off at the position, which can leave nothing at all or the whole text.
        xml.resize(at);
        break;
      default:
        duplicateAttribute(xml);
    }
    return xml;
  }

 private:
  // Gives a value from 0 to bound - 1. Callers that also accept the end of the text as a position
  // pass size() + 1.
  std::size_t next(std::size_t bound) { return static_cast<std::size_t>(random_() % bound); }

  // Where text goes: most bytes of a worksheet are markup.
  std::size_t afterSomeTag(const std::string& xml) {
    // The search starts at a random place and does not tell tags from text, so a > inside a value
    // or a text can be chosen too. With none ahead, the end of the document is used.
    std::size_t tag_end = xml.find('>', next(xml.size() + 1));
    return tag_end == std::string::npos ? xml.size() : tag_end + 1;
  }

  // Turns a start tag such as <c r="A1" t="s"> into <c r="A1" t="s" r="Z9">. The other variant
  // adds t twice, so it repeats a name even in a cell that had no t.
  void duplicateAttribute(std::string& xml) {
    std::size_t cell = xml.find("<c r=", next(xml.size()));
    std::size_t tag_end = xml.find_first_of("/>", cell);
    // If no cell lies ahead, the first search gives npos, the second then finds nothing from
    // there, and the text is left unchanged.
    if (tag_end == std::string::npos) return;
    xml.insert(tag_end, next(2) ? " r=\"Z9\"" : " t=\"n\" t=\"n\"");
  }

  // Entries are drawn by index, so adding, removing or moving one changes the mutations that the
  // fixed seed produces.
  static constexpr const char* kSnippets[] = {"<",
                                              "&",
                                              "\r",
                                              "\r\n",
                                              "]]>",
                                              "]",
                                              "<!--x-->",
                                              "<![CDATA[x]]>",
                                              "<?pi x?>",
                                              "<!DOCTYPE x>",
                                              "&amp;",
                                              "&#x41;",
                                              "&#13;",
                                              "&#0;",
                                              "&bogus;",
                                              "&#xD800;",
                                              "\xC3\xA9",
                                              "\xE2\x82\xAC",
                                              "\xF0\x9F\x98\x80",
                                              "\xC0\xAF",
                                              "\xED\xA0\x80",
                                              "\xEF\xBF\xBE",
                                              "\xF4\x90\x80\x80",
                                              "\xFF",
                                              "\x80",
                                              "\xC3",
                                              "\t",
                                              "\n",
                                              " ",
                                              "'",
                                              "\"",
                                              "=",
                                              "/",
                                              ">",
                                              "</c>",
                                              "<c>",
                                              "<v/>",
                                              "\x7F",
                                              "\x01",
                                              "\xEF\xBB\xBF",
                                              " a=\"1\"",
                                              "x:"};
  // The fixed seed gives the same sequence on every run, so the mutation number in a failure
  // message is enough to find the case again. All draws share this engine, and one draw more or
  // less changes every later mutation.
  std::mt19937 random_{20261215};
};

TEST(FastScanner, MutatedWorksheetsGiveExpatsEventsAndErrors) {
  Mutator mutator;
  for (int i = 0; i < 4000; ++i) {
    std::string xml = mutator.mutate(kWorksheet);
    // Every third document is changed twice, so that two kinds of damage can meet in one text.
    if (i % 3 == 0) xml = mutator.mutate(xml);
    std::string expected = generalEvents(xml);
    // Odd rounds use pieces of 1 MiB and even rounds pieces of 5 to 15 bytes, for example 5 + 12 %
    // 11 = 6 in round 12. The first difference ends the test and prints the whole document.
    ASSERT_EQ(plainEvents(xml, i % 2 ? 1 << 20 : 5 + i % 11), expected) << "mutation " << i << ":\n"
                                                                        << xml;
  }
}

// Here the scanner runs without StreamParser around it, so nothing can take over. A token it could
// not resume after a refill would make scan return false.
TEST(FastScanner, TokensSplitAtEveryPositionStayOnTheFastPath) {
  std::string xml = kWorksheet;
  Recorder general;
  StreamParser(XmlEventSink::of(general)).parse(textSource(xml));
  const Events& expected = general.events;
  // The split runs from 1 to size() - 1, so neither part is empty. An empty part would be a read
  // of zero bytes, which means the end of the input.
  for (std::size_t split = 1; split < xml.size(); ++split) {
    std::string head = xml.substr(0, split);
    std::string tail = xml.substr(split);
    // The first call gives the head, the second the tail, and any later one zero bytes for the
    // end. Each part is offered in one call only, so the buffer has to be large enough for a whole
    // part.
    ByteSource source = [&, call = 0](char* buffer, std::size_t capacity) mutable {
      const std::string& part = call++ == 0 ? head : tail;
      if (call > 2) return std::size_t{0};
      std::size_t n = std::min(capacity, part.size());
      std::copy_n(part.data(), n, buffer);
      return n;
    };
    Recorder recorder;
    FastScanner scanner(XmlEventSink::of(recorder));
    ASSERT_TRUE(scanner.scan(source)) << "split at " << split;
    ASSERT_EQ(recorder.events, expected) << "split at " << split;
  }
}

// Each numbered row yields seven events: three starts, one text and three ends. The last row has
// no attribute and holds the extra text as given, so callers can place unusual or broken markup
// after a long plain stretch.
std::string manyRows(int rows, const std::string& last_row_extra) {
  std::string xml = "<worksheet><sheetData>";
  for (int r = 1; r <= rows; ++r)
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A1\"><v>" + std::to_string(r) +
           "</v></c></row>";
  return xml + "<row>" + last_row_extra + "</row></sheetData></worksheet>";
}

// Where the scanner stops, after thousands of events, expat goes on: the text before the
// markup it does not take is delivered once, joined with the text after it.
TEST(FastScanner, LateHandOverContinuesWithoutRepeatingEvents) {
  // All four are well-formed, but the scanner leaves them to expat. The first three add nothing to
  // the text, so the cell reads 12. A lone carriage return is normalized to a line feed, so there
  // the text is 1, a line feed and 2.
  for (const char* markup : {"<!-- note -->", "<?pi x?>", "<![CDATA[]]>", "\r"}) {
    std::string xml = manyRows(2000, "<c><v>1" + std::string(markup) + "2</v></c>");
    // Without this check the comparison could pass with no handover taking place.
    EXPECT_FALSE(scannerFinishes(xml));
    std::string expected = generalEvents(xml);
    EXPECT_NE(expected.find("\nT 1" + std::string(*markup == '\r' ? "\n" : "") + "2\nE v\n"),
              std::string::npos);
    // With pieces of 1000 bytes the scanner has refilled its input many times before it stops,
    // while with 1 MiB the whole document is at hand when it does.
    EXPECT_EQ(plainEvents(xml, 1000), expected) << markup;
    EXPECT_EQ(plainEvents(xml, 1 << 20), expected) << markup;
  }
}

// A scanner that ran out of input between two events hands its seam on: another going on
// from there delivers the rest of the events, and counts positions on, exactly as one
// scanner reading the whole document.
TEST(FastScanner, SeamsHandTheDocumentOnWithoutLosingAnEvent) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<w a=\"1\"><d>\n<r n=\"1\"><c>x&amp;y</c></r>\n"
      "<r/>text<r>\xC3\xA9</r><x:r/></d></w>";
  Recorder whole;
  ASSERT_TRUE(FastScanner(XmlEventSink::of(whole)).scan(textSource(xml)));
  std::size_t seams = 0;
  for (std::size_t cut = 1; cut < xml.size(); ++cut) {
    const std::string prefix = xml.substr(0, cut), suffix = xml.substr(cut);
    Recorder recorder;
    FastScanner head(XmlEventSink::of(recorder));
    // The prefix lacks at least the last byte of the document, so the scan cannot finish. Whether
    // it can be continued depends only on the seam.
    ASSERT_FALSE(head.scan(textSource(prefix)));
    std::optional<ScanSeam> seam = head.seam();
    // A cut inside a token gives no seam and is passed over. The count after the loop makes sure
    // that enough cuts were really tested.
    if (!seam) continue;
    ++seams;
    // The expected position is counted independently, straight over the bytes of the prefix.
    TextPosition expected;
    expected.advance(prefix);
    EXPECT_EQ(seam->position.line, expected.line) << cut;
    EXPECT_EQ(seam->position.column, expected.column) << cut;
    // The second scanner writes to the same recorder, so its events must join those of the first
    // with none missing or repeated. Its input contains end tags for elements opened in the
    // prefix, which it can match only through what the seam carries.
    EXPECT_TRUE(FastScanner(XmlEventSink::of(recorder), {}, *seam).scan(textSource(suffix)));
    EXPECT_EQ(recorder.events, whole.events) << cut;
  }
  EXPECT_GT(seams, 8u);
}

// Where the scanner stopped, or ran out inside a tag or a text, there is no seam.
TEST(FastScanner, NoSeamWhereTheScannerStoppedOrWithinAToken) {
  // In the first prefix the input does end between two tags, but the scanner had already stopped
  // at the comment. The others end inside a tag, a text, a reference or the < after the root, or
  // right after the declaration before any element has begun.
  for (const char* prefix : {"<w><r/><!-- x --><r/>", "<w><r", "<w>te", "<w><r>x&am", "<w/><",
                             "<?xml version=\"1.0\"?>"}) {
    Recorder recorder;
    FastScanner scanner(XmlEventSink::of(recorder));
    EXPECT_FALSE(scanner.scan(textSource(prefix)));
    EXPECT_FALSE(scanner.seam()) << prefix;
  }
}

// The message of the XmlError a document ends in on one path, position included.
std::string xmlErrorOf(const std::string& xml, ParsePath path) {
  Recorder recorder;
  try {
    StreamParser(XmlEventSink::of(recorder)).parse(textSource(xml), path);
  } catch (const XmlError& error) {
    return error.what();
  }
  // An empty result means the document parsed without an XmlError.
  return "";
}

// Expat, going on from the scanner's stopping point, counts lines and columns from the
// document's start.
TEST(FastScanner, MalformedDocumentFailsWhereExpatFailsAtTheSamePosition) {
  // The tails put the error where miscounting would show: right after the rows, after a line break
  // and two-byte characters, and at an undefined entity. The second prolog adds a byte order mark
  // and a two-byte line ending at the start.
  for (const char* tail :
       {"<c><v>1</c></v>", "<c>\n  <v>\xC3\xA9\xC3\xA9</x></c>", "<c><v>&bad;</v></c>"}) {
    for (const std::string& prolog :
         {std::string(), std::string("\xEF\xBB\xBF<?xml version='1.0'?>\r\n")}) {
      std::string xml = prolog + manyRows(500, tail) + "\n";
      std::string expected = xmlErrorOf(xml, ParsePath::general);
      // Two documents that both parsed would compare equal as empty strings. This requires a real
      // error with a position in its message first.
      ASSERT_NE(expected.find("line "), std::string::npos) << expected;
      EXPECT_EQ(xmlErrorOf(xml, ParsePath::plain), expected);
      EXPECT_FALSE(scannerFinishes(xml));
    }
  }
}

TEST(FastScanner, HandlerFailurePropagates) {
  std::string xml = manyRows(100, "<stop/>");
  Recorder recorder;
  // The recorder raises DataError when the named element starts, standing in for a handler that
  // gives up in the middle of a document.
  recorder.stop_at = "stop";
  StreamParser parser(XmlEventSink::of(recorder));
  EXPECT_THROW(parser.parse(textSource(xml), ParsePath::plain), DataError);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), "S row");
  // Two starts for worksheet and sheetData, seven events for each of the 100 rows, and the start
  // of the last row make 703. The element that raised the error is not recorded, and nothing is
  // delivered after it.
  EXPECT_EQ(recorder.events.size(), 2u + 100u * 7u + 1u);
}

// Five elements, each inside the one before, whose names add up to `bytes`: each name is
// short enough for the scanner to take.
std::string openNames(std::size_t bytes) {
  std::string open, close;
  for (std::size_t i = 0; i < 4; ++i) {
    std::string name(bytes / 5, static_cast<char>('a' + i));
    open += "<" + name + ">";
    close = "</" + name + ">" + close;
  }
  return open + "<" + std::string(bytes - 4 * (bytes / 5), 'e') + "/>" + close;
}

// The bounds of the general parser hold on the plain path too: the scanner leaves
// whatever comes near them to expat.
TEST(FastScanner, BoundsAreTheGeneralParsersOnBothPaths) {
  auto wrapped = [](const std::string& inner) { return "<a><b>" + inner + "</b></a>"; };
  std::string nested, closed;
  // One level short of the limit, because the r element around it in the cases supplies the last
  // one. A further n inside then goes exactly one too deep.
  for (std::size_t i = 0; i < kMaxElementDepth - 1; ++i) {
    nested += "<n>";
    closed += "</n>";
  }
  // A document type declaration sends the plain path to expat: the same bounds hold there.
  auto declared = [](const std::string& subset) {
    return "<!DOCTYPE a [" + subset + "]><a><c/></a>";
  };
  std::string entities, defaults;
  // Each declaration is short by itself, and only together do they exceed kMaxTagBytes. The bound
  // must therefore hold for the declarations as a whole.
  for (int i = 0; entities.size() <= kMaxTagBytes; ++i)
    entities += "<!ENTITY e" + std::to_string(i) + " '" + std::string(100, 'x') + "'>";
  for (int i = 0; i < 50; ++i)
    defaults += "<!ATTLIST c a" + std::to_string(i) + " CDATA '" + std::string(80, 'd') + "'>";
  // Several cases come in pairs around a bound. A text of kMaxTextBytes passes and one byte more
  // fails. The third text is x, the resolved & and kMaxTextBytes - 1 more, again one over, so
  // references count as the character they stand for. The checks at the end address these cases by
  // index, so a new one belongs at the end of the list.
  const std::string cases[] = {
      wrapped(std::string(kMaxTextBytes, 'x')), wrapped(std::string(kMaxTextBytes + 1, 'x')),
      wrapped("x&amp;" + std::string(kMaxTextBytes - 1, 'x')),
      wrapped("<c a='" + std::string(kMaxTagBytes, 'x') + "'/>"),
      wrapped("<!--" + std::string(kMaxTagBytes, 'x') + "-->"),
      wrapped("<c a='" + std::string(kMaxTagBytes / 2, 'x') + "'/>"),
      "<r>" + nested + closed + "</r>", "<r>" + nested + "<n/>" + closed + "</r>",
      declared(entities), declared(defaults), declared("<!ATTLIST c t CDATA 's'>"),
      // "a" and "b", then two names filling the open names' bound
      wrapped(openNames(kMaxOpenNameBytes - 2)), wrapped(openNames(kMaxOpenNameBytes - 1))};
  for (const std::string& xml : cases) {
    // Both outcomes are compared in full, but only the first 200 characters are printed, since
    // some of these texts are very long.
    std::string expected = generalEvents(xml);
    EXPECT_EQ(plainEvents(xml, 1 << 20), expected) << expected.substr(0, 200);
  }
  EXPECT_NE(generalEvents(cases[0]).find("T xxx"), std::string::npos);
  EXPECT_EQ(generalEvents(cases[6]).find("\nfailure: "), std::string::npos);
  // The c element in this document has no attribute of its own. The value comes from the default
  // in the document type declaration, so small defaults are still delivered while the large set in
  // case 9 is refused.
  EXPECT_NE(generalEvents(cases[10]).find("S c [t]=[s]"), std::string::npos);
  EXPECT_EQ(generalEvents(cases[11]).find("\nfailure: "), std::string::npos);
  // Equality of the two paths would also hold if neither kept a bound, so each case beyond a limit
  // must be seen to fail.
  for (int refused : {1, 2, 3, 4, 7, 8, 9, 12})
    EXPECT_NE(generalEvents(cases[refused]).find("\nfailure: "), std::string::npos) << refused;
}

}  // namespace
}  // namespace gridwain
