/*
 * Checks the shared string table on its own and through the converter. The parameterised cases
 * wrap items with `sst`, parse them on the plain and the general path, whole and byte by byte, and
 * compare the table, flattened by `entries`, with the expected list. Further tests cover the size
 * bound, malformed XML, external entities and the two rewrites of control characters. The last
 * group builds a workbook around a strings part and compares the converted text, which shows how
 * the options select a rewrite.
 */
#include "tables/SharedStrings.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/ScannerDifferential.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"
#include "support/XmlEvents.h"

namespace gridwain {
namespace {

using Entries = std::vector<std::string>;

// Copies the table into plain strings, so that one comparison checks the count, the order and the
// text, and a failure prints the whole list.
Entries entries(const SharedStrings& table) {
  Entries out;
  for (std::size_t i = 0; i < table.size(); ++i)
    out.emplace_back(table[i]);
  return out;
}

using test::byteByByte;

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The items go in as raw XML, so a case can pass stray text, comments or broken nesting.
std::string sst(const std::string& items) {
  return "<sst xmlns=\"" + kNs + "\">" + items + "</sst>";
}

// `expected` holds one string per item that ends, in the order of the end tags, with empty strings
// for items without text. `name` becomes part of the test's name, so it must be unique and made of
// characters GoogleTest accepts there.
struct Case {
  const char* name;
  std::string xml;
  Entries expected;
};

// GoogleTest finds this overload by the type's namespace, so it has to stay beside `Case`. It
// keeps failure messages to the name instead of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SharedStringsCases : public ::testing::TestWithParam<Case> {};

TEST_P(SharedStringsCases, CollectsOneEntryPerItem) {
  // Both paths must give the expected entries from a single text and from one-byte reads, where
  // each token is split. Each parse starts with a fresh table, so entries from one cannot hide an
  // error in another.
  for (ParsePath path : {ParsePath::plain, ParsePath::general}) {
    SharedStrings whole;
    whole.parse(textSource(GetParam().xml), path);
    EXPECT_EQ(entries(whole), GetParam().expected);
    SharedStrings pieces;  // every item cut short at some point
    pieces.parse(byteByByte(GetParam().xml), path);
    EXPECT_EQ(entries(pieces), GetParam().expected);
  }
  // Besides matching the expected entries, the two paths must report equal outcomes for the same
  // XML.
  test::PathOutcomes both = test::onBothPaths(
      [](ParsePath path) { return test::sharedStringsOutcome(GetParam().xml, path); });
  EXPECT_EQ(both.plain, both.general);
}

// The nested cases are easiest to follow as a buffer cleared at each item's start and added at
// each item's end. In TextAfterAnInnerItemJoinsItsText, "a" is collected, the inner start clears
// it, "x" is collected and added, then "y" joins it and the outer end adds "xy". In
// NestedItemsEndWithTheInnerText, "K" lies outside any t element, so the outer end adds "J" again.
// In LineEndsNormalisedByTheParser, a literal carriage return becomes a line feed, but one written
// as a reference survives.
INSTANTIATE_TEST_SUITE_P(
    Parts, SharedStringsCases,
    ::testing::Values(
        Case{"Plain", sst("<si><t>a</t></si><si><t>b c</t></si>"), {"a", "b c"}},
        Case{
            "RichTextRunsConcatenated",
            sst(R"(<si><r><rPr><b/><sz val="11"/></rPr><t xml:space="preserve">Hello </t></r><r><t>World</t></r></si>)"),
            {"Hello World"}},
        Case{"PhoneticRunsLeftOut",
             sst("<si><rPh sb=\"0\" "
                 "eb=\"1\"><t>x</t></rPh><r><t>A</t></r><rPh><t>y</t></rPh><r><t>B</t></r>"
                 "<rPh><t>z</t></rPh><phoneticPr "
                 "fontId=\"1\"/></si><si><t>base</t><rPh><t>reading</t></rPh></si>"),
             {"AB", "base"}},
        Case{"ItemsWithoutTextKeepTheirPositions",
             sst("<si><t>a</t></si><si/><si><r><rPr/></r></si><si><t></t></si><si><t>c</t></si>"),
             {"a", "", "", "", "c"}},
        Case{"PrefixedElements",
             "<x:sst xmlns:x=\"" + kNs +
                 "\"><x:si><x:r><x:t>a</x:t></x:r><x:rPh><x:t>p</x:t></x:rPh></x:si></x:sst>",
             {"a"}},
        Case{"ReferencesResolved",
             sst("<si><t>a&amp;b&lt;c&#10;d&#x263A;</t></si>"),
             {"a&b<c\nd\xe2\x98\xba"}},
        Case{"LineEndsNormalisedByTheParser",
             sst("<si><t>a\r\nb\rc&#13;&#10;d</t></si>"),
             {"a\nb\nc\r\nd"}},
        Case{"WorkbookEscapesStayAsWritten",
             sst("<si><t>a_x000D_b_x0009_</t></si>"),
             {"a_x000D_b_x0009_"}},
        Case{"TextOutsideItemsIgnored",
             sst("\n  <t>stray</t>\n  <si>\n    <t> a </t>\n  </si>\n"),
             {" a "}},
        // Plain items are read whole, past the events; everything else goes through them.
        Case{"PlainItemsOfEveryKind",
             sst("<si><t>a</t></si><si><t xml:space=\"preserve\"> b </t></si><si><t></t></si>"
                 "<si><t>&amp;&lt;&gt;&quot;&apos;]x] "
                 "\t\n\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</t></si>"),
             {"a", " b ", "", "&<>\"']x] \t\n\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"}},
        Case{"PlainItemsBetweenOthers",
             sst("<si><t>a</t></si><si><r><t>b</t></r></si><si><t>c&#65;</t></si><si><t>d</t><t>e</"
                 "t></si>"
                 "<si><t>f</t></si>  <si><t>g</t></si>"),
             {"a", "b", "cA", "de", "f", "g"}},
        Case{"ScannerGivesUpAfterPlainItems",
             sst("<si><t>a</t></si><si><t></t></si><si><t>b&amp;</t></si><!-- c "
                 "--><si><t>d</t></si>"),
             {"a", "", "b&", "d"}},
        // The text before markup the plain lexer does not take is joined with the text
        // after it, as the general parser joins it.
        Case{"TextAroundCommentProcessingInstructionAndCdata",
             sst("<si><t>a</t></si><si><t>12<!--x-->34</t></si><si><t>56<?pi x?>78</t></si>"
                 "<si><t>9<![CDATA[<0>]]>1</t></si><si><r><t>2<!---->3</t></r></si>"),
             {"a", "1234", "5678", "9<0>1", "23"}},
        // An item's end adds the text collected since the last item's start, which an inner
        // item ended does not clear: the outer item holds the inner one's text again.
        Case{"NestedItemsEndWithTheInnerText",
             sst("<si><t>I</t><si><t>J</t></si>K</si><si><t>next</t></si>"),
             {"J", "J", "next"}},
        Case{"TextAfterAnInnerItemJoinsItsText",
             sst("<si><t>a<si>x</si>y</t></si><si><t>c</t></si>"),
             {"x", "xy", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each item costs its text and an offset of 8 bytes, however short its XML: a table past
// its bound is refused on both paths, at the item that crosses it.
TEST(SharedStrings, TableIsRefusedPastItsBound) {
  struct Case {
    std::string item;
    // Three characters and an 8-byte offset make 11 bytes, so ten items take 110; ten empty items
    // still take 80 for their offsets. Rich text counts the joined runs, so "a" and "bc" also give
    // 110.
    std::size_t bytes;  // of ten such items
  };
  for (const Case& c : {Case{"<si><t>abc</t></si>", 110}, Case{"<si><t/></si>", 80},
                        Case{"<si><r><t>a</t></r><r><t>bc</t></r></si>", 110}}) {
    std::string items;
    for (int i = 0; i < 10; ++i)
      items += c.item;
    for (ParsePath path : {ParsePath::plain, ParsePath::general}) {
      SharedStrings fits;
      // The bound is inclusive: a table of exactly this size is accepted, and one byte less is
      // refused.
      fits.parse(textSource(sst(items)), path, c.bytes);
      EXPECT_EQ(fits.size(), 10u) << c.item;
      SharedStrings over;
      EXPECT_THROW(over.parse(textSource(sst(items)), path, c.bytes - 1), DataError) << c.item;
    }
  }
}

TEST(SharedStrings, MalformedPartFails) {
  SharedStrings table;
  // The item's end tag arrives while the t element is still open, which makes the XML not well
  // formed.
  EXPECT_THROW(table.parse(textSource(sst("<si><t>a</si>"))), XmlError);
}

TEST(SharedStrings, ExternalEntitiesAreNotLoaded) {
  SharedStrings table;
  std::string xml =
      R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY secret SYSTEM "file:///etc/hostname">]>)"
      R"(<sst><si><t>[&secret;]</t></si></sst>)";
  // The brackets mark where the reference stood: if parsing succeeds, "[]" shows that nothing was
  // put in its place. An XmlError also passes, but any other exception or text fails the test.
  try {
    table.parse(textSource(xml));
    EXPECT_EQ(entries(table), Entries{"[]"});
  } catch (const XmlError&) {
    // refusing the part is as good as skipping the entity
  }
}

// `escaped` is what `escapeStrings` must make of `entry`, and `spaced` what `replaceLineBreaks`
// must make of it.
struct RewriteCase {
  const char* name;
  std::string entry;
  std::string escaped;
  std::string spaced;
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
  *os << c.name;
}

class SharedStringsRewriteCases : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SharedStringsRewriteCases, RewritesControlCharacters) {
  SharedStrings escaped, spaced;
  // The entry stands between two others because escaping can lengthen it: "a\r\nb" grows from four
  // characters to six. "first" and "last" show that the neighbours keep their text and positions.
  // Each rewrite has its own table, so neither sees the other's result.
  for (SharedStrings* table : {&escaped, &spaced}) {
    table->add("first");
    table->add(GetParam().entry);
    table->add("last");
  }
  escaped.escapeStrings();
  spaced.replaceLineBreaks();
  EXPECT_EQ(entries(escaped), (Entries{"first", GetParam().escaped, "last"}));
  EXPECT_EQ(entries(spaced), (Entries{"first", GetParam().spaced, "last"}));
}

// BackslashesKept shows that a backslash already in the text is not doubled, so after escaping it
// cannot be told from one that stands for a line feed. The spaced form puts one space per
// character, hence two for CR LF. Vertical tab and form feed pass through both rewrites.
INSTANTIATE_TEST_SUITE_P(
    Entries, SharedStringsRewriteCases,
    ::testing::Values(RewriteCase{"CrLf", "a\r\nb", "a\\r\\nb", "a  b"},
                      RewriteCase{"Tab", "\ta\t", "\\ta\\t", " a "},
                      RewriteCase{"BackslashesKept", "a\\nb\n", "a\\nb\\n", "a\\nb "},
                      RewriteCase{"Empty", "", "", ""},
                      RewriteCase{"OtherControlsKept", "a\vb\fc", "a\vb\fc", "a\vb\fc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the converter: which rewrite its options choose.
class SharedStringsInConversion : public ::testing::Test {
 protected:
  std::string convert(bool escape_strings, bool no_line_breaks) {
    // The cell's value is an index into the table counted from 0, so 1 picks the second entry;
    // reading "unused" instead would reveal an index off by one.
    test::XlsxBuilder b =
        test::XlsxBuilder::minimal({R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)"});
    // The strings part has an unusual name and no entry in the workbook's relationships, so its
    // content type is what identifies it here.
    b.replace(
        "[Content_Types].xml",
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/strings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        "</Types>");
    // The line break is written as references because the XML parser would turn a literal CR LF
    // into a lone line feed before the table saw it.
    b.add("xl/strings.xml", sst("<si><t>unused</t></si><si><t>a\tb&#13;&#10;c</t></si>"));
    ConverterOptions options;
    options.escape_strings = escape_strings;
    options.no_line_breaks = no_line_breaks;
    // Quoting everything keeps the expected text in one form, whether or not the rewritten cell
    // still holds a line break.
    options.quoting = Quoting::all;
    return test::convertToString(b.write(dir.file("book.xlsx")), options);
  }
  // GoogleTest makes a new fixture for each test, so each one writes book.xlsx in a directory of
  // its own.
  test::TempDir dir;
};

TEST_F(SharedStringsInConversion, EntriesAsRead) {
  EXPECT_EQ(convert(false, false), "\"a\tb\r\nc\"\n");
}
TEST_F(SharedStringsInConversion, EscapeStrings) {
  EXPECT_EQ(convert(true, false), "\"a\\tb\\r\\nc\"\n");
}
TEST_F(SharedStringsInConversion, NoLineBreaks) {
  EXPECT_EQ(convert(false, true), "\"a b  c\"\n");
}
TEST_F(SharedStringsInConversion, NoLineBreaksWinsOverEscape) {
  // With both options set the output equals that of `no_line_breaks` alone, with no backslash
  // sequences in it.
  EXPECT_EQ(convert(true, true), "\"a b  c\"\n");
}

TEST_F(SharedStringsInConversion, MissingPartIsNoFailure) {
  // The content types name a strings part that is never added. The cell carries its own text as
  // type "str", so the conversion can succeed without a table.
  test::XlsxBuilder b = test::XlsxBuilder::minimal({test::stringRow(1, {"plain"})});
  b.replace(
      "[Content_Types].xml",
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
      "</Types>");
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), "plain\n");
}

}  // namespace
}  // namespace gridwain
