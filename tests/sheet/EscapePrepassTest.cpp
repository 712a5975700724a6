#include "sheet/EscapePrepass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"
#include "support/XmlEvents.h"
#include "xml/XmlEventSink.h"

namespace gridwain {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class EscapePrepassCases : public ::testing::TestWithParam<Case> {};

TEST_P(EscapePrepassCases, RewritesOneReferencePerValue) {
  std::string text = GetParam().text;
  escapeSheetText(text);
  EXPECT_EQ(text, GetParam().expected);
}

// The filter sees its input in pieces of any size: a value may end in the next one. The
// plain path, which passes text before a reference on in bulk, and the general path, which
// looks at every value, give the same.
TEST_P(EscapePrepassCases, StreamsAcrossEveryPieceBoundary) {
  const std::string& text = GetParam().text;
  for (ParsePath path : {ParsePath::plain, ParsePath::general})
    for (std::size_t piece : {1, 2, 3, 5, 1 << 20})
      EXPECT_EQ(readAll(escapedSource(test::pieces(text, piece), path)), GetParam().expected)
          << piece << (path == ParsePath::plain ? " plain" : " general");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapePrepassCases,
    ::testing::Values(
        Case{"CarriageReturn", "<v>a&#13;b</v>", "<v>a\\rb</v>"},
        Case{"OnlyTheLastOfTwo", "<v>a&#13;b&#13;c</v>", "<v>a&#13;b\\rc</v>"},
        Case{"ReferenceAloneUnchanged", "<v>&#13;</v>", "<v>&#13;</v>"},
        Case{"ReferenceFirstUnchanged", "<v>&#13;b</v>", "<v>&#13;b</v>"},
        Case{"ReferenceLastUnchanged", "<v>a&#13;</v>", "<v>a&#13;</v>"},
        Case{"LastWithTextAfterItWins", "<v>a&#13;b&#13;</v>", "<v>a\\rb&#13;</v>"},
        Case{"GreaterThanInValueUnchanged", "<v>a>&#13;b</v>", "<v>a>&#13;b</v>"},
        Case{"ValueWithAttributesUnchanged", "<v xml:space=\"preserve\">a&#13;b</v>",
             "<v xml:space=\"preserve\">a&#13;b</v>"},
        Case{"PrefixedValueUnchanged", "<x:v>a&#13;b</x:v>", "<x:v>a&#13;b</x:v>"},
        Case{"ThreeReferencesInOrder", "<v>a&#13;b&#9;c&#10;d</v>", "<v>a\\rb\\tc\\nd</v>"},
        Case{"EachValueOnItsOwn", "<c><v>1&#10;2</v></c><c><v>3&#10;4</v></c>",
             "<c><v>1\\n2</v></c><c><v>3\\n4</v></c>"},
        Case{"OtherFormsLeftAlone", "<v>a&#xD;b&#013;c\rd</v><t>e&#13;f</t><f>g&#13;h</f>",
             "<v>a&#xD;b&#013;c\rd</v><t>e&#13;f</t><f>g&#13;h</f>"},
        Case{"UnclosedValue", "<v>a&#13;b", "<v>a&#13;b"},
        Case{"NestedOpenTag", "<v><v>a&#13;b</v>", "<v><v>a\\rb</v>"},
        // Plain values around one with a reference, which the bulk pass must stop before.
        Case{"ReferenceAfterPlainValues",
             "<c><v>1</v></c><c><v>22</v></c><c><v>a&#9;b</v></c><c><v>3</v></c><c><v>x&#10;y</v>",
             "<c><v>1</v></c><c><v>22</v></c><c><v>a\\tb</v></c><c><v>3</v></c><c><v>x\\ny</v>"},
        Case{"AmpersandWithoutHashInPlainValues", "<v>a&amp;b</v><v>&lt;</v><v>c&#13;d</v>&",
             "<v>a&amp;b</v><v>&lt;</v><v>c\\rd</v>&"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapePrepass, FinishesOnALargeTextOfOpenTags) {
  // Many value elements that never close: each must be given up on at once.
  std::string text;
  for (int i = 0; i < 1'700'000; ++i)
    text += "<v>";
  text += "a&#13;b</v>";
  std::string expected = text.substr(0, text.size() - 11) + "a\\rb</v>";
  escapeSheetText(text);
  EXPECT_EQ(text, expected);
}

// A sheet text of many chunks, values with and without references, some long, some cut by
// the pieces it arrives in: the plain path, which hands text without references straight
// on, gives what the general path gives, whatever the pieces.
TEST(EscapePrepass, BothPathsAgreeOnAManyChunkSheetText) {
  std::mt19937 random(11);
  const std::vector<std::string> values{"12",       "a&#13;b", "&amp;x", "p&#9;q&#10;r",
                                        "c>&#10;d", "&#13;",   "e&#10;", "plain text"};
  constexpr std::size_t kPiece = 4093;
  std::string text = "<worksheet><sheetData>";
  for (int i = 0; text.size() < (std::size_t{6} << 20); ++i) {
    std::string value = values[random() % values.size()];
    std::string open = "<c r=\"A" + std::to_string(i) + "\"><v>";
    if (i % 97 == 0) value = std::string(70'000, 'w') + "&#9;" + value;  // across chunks
    if (i % 997 == 0) {
      // Held across many reads: its reference near the start or in the middle, with its
      // "&" ending a piece of 4093 bytes, or none.
      value = std::string(600'000, 'w');
      std::size_t start = text.size() + open.size();
      std::size_t at = (kPiece - 1 - start % kPiece) + kPiece * (i / 997 % 3 * 70);
      if (i / 997 % 3 != 2) value.insert(at, "&#13;");
    }
    text += open + value + "</v></c>";
  }
  text += "</sheetData></worksheet>";
  std::string expected = readAll(escapedSource(textSource(text), ParsePath::general));
  ASSERT_NE(expected, text);  // some values were rewritten
  for (std::size_t piece : {kPiece, std::size_t{65'537}, std::size_t{1} << 20})
    EXPECT_EQ(readAll(escapedSource(test::pieces(text, piece), ParsePath::plain)), expected)
        << piece;
}

TEST(EscapePrepass, FinishesOnALongValueFullOfReferences) {
  std::string body;
  for (int i = 0; i < 400'000; ++i)
    body += "x&#10;";
  std::string text = "<v>" + body + "y</v>";
  escapeSheetText(text);
  EXPECT_EQ(text, "<v>" + body.substr(0, body.size() - 5) + "\\ny</v>");
}

// A value is held until it ends, and no longer than the parser holds a text: one that
// never ends is refused at that bound as the parser would refuse it.
TEST(EscapePrepass, ValuesAreHeldWithinTheParsersTextBound) {
  std::string longest = "<v>" + std::string(kMaxTextBytes - 6, 'x') + "a&#9;b</v>";
  std::string expected = "<v>" + std::string(kMaxTextBytes - 6, 'x') + "a\\tb</v>";
  EXPECT_EQ(readAll(escapedSource(textSource(longest))), expected);
  std::string unfinished = "<v>a&#9;b" + std::string(kMaxTextBytes, 'x');
  EXPECT_THROW(readAll(escapedSource(textSource(unfinished))), DataError);
}

// The pre-pass applies only to a sheet text that a pre-scan loaded.
class EscapePrepassInConversion : public ::testing::Test {
 protected:
  std::string convert(bool merge_cells) {
    ConverterOptions options;
    options.escape_strings = true;
    options.merge_cells = merge_cells;
    std::string row =
        R"(<row r="1"><c r="A1" t="str"><v>a&#13;b</v></c><c r="B1" t="str"><v>a&#13;b&#13;c</v></c>)"
        R"(<c r="C1" t="str"><v>&#13;</v></c></row>)";
    return test::convertToString(test::XlsxBuilder::minimal({row}).write(dir.file("book.xlsx")),
                                 options);
  }
  test::TempDir dir;
};

TEST_F(EscapePrepassInConversion, LoadedSheetTextIsEscaped) {
  // The \r before the final \n is not part of the line ending: it is the value of C1, a lone
  // reference that stays unescaped and is decoded to a real carriage return.
  EXPECT_EQ(convert(true), "a\\rb,a\rb\\rc,\r\n");
}

TEST_F(EscapePrepassInConversion, StreamedSheetKeepsRealCarriageReturns) {
  EXPECT_EQ(convert(false), "a\rb,a\rb\rc,\r\n");
}

// No-line-breaks wins for the shared strings only: a loaded sheet text is still escaped.
TEST_F(EscapePrepassInConversion, NoLineBreaksLeavesTheSheetTextEscaped) {
  ConverterOptions options;
  options.escape_strings = true;
  options.no_line_breaks = true;
  options.merge_cells = true;
  std::string row =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="str"><v>x&#13;y</v></c></row>)";
  test::XlsxBuilder book = test::XlsxBuilder::minimal({row});
  book.add("xl/sharedStrings.xml",
           R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<si><t>p&#13;&#10;q&#9;r</t></si></sst>)");
  book.replace(
      "[Content_Types].xml",
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)");
  EXPECT_EQ(test::convertToString(book.write(dir.file("lines.xlsx")), options), "p  q r,x\\ry\n");
}

}  // namespace
}  // namespace gridwain
