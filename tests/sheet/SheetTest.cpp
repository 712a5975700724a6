/*
 * Feeds small worksheet parts built as strings through the conversion to delimited text and
 * compares the records, or the exception, with literal expectations. Most cases go through
 * convert, which first runs the part through outcomes, where both parse paths and the chunked run
 * are compared, and then converts it once more to get the text or the exception. Test parts are
 * assembled from the cell and row helpers inside test::worksheet, whose further arguments carry a
 * dimension element and the blocks for merged cells and links. Random merged ranges are checked
 * against a simple per-cell model kept in this code. Fields are joined with "|" in convert, so a
 * comma in a value needs no quoting.
 */
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "base/ByteSource.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "gridwain/gridwain.h"
#include "package/Workbook.h"
#include "sheet/CellRange.h"
#include "support/ScannerDifferential.h"
#include "support/XlsxBuilder.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {
namespace {

// The switches of one conversion as the tests spell them. They default to off, so a test sets just
// what it is about, and a default-constructed value means a plain conversion.
struct TestOptions {
  bool skip_empty_lines = false;
  bool skip_trailing_columns = false;
  bool merge_cells = false;
  bool hyperlinks = false;
  // Kept out of sheetOptions because Sheet takes the relationships as a constructor argument of
  // their own; outcomes likewise puts them into its tables.
  Relationships relationships;
};

// Copies the four switches one by one. A new switch in TestOptions has no effect on any test until
// it is copied here as well.
SheetOptions sheetOptions(const TestOptions& options) {
  SheetOptions sheet;
  sheet.skipEmptyLines = options.skip_empty_lines;
  sheet.skipTrailingColumns = options.skip_trailing_columns;
  sheet.mergeCells = options.merge_cells;
  sheet.hyperlinks = options.hyperlinks;
  return sheet;
}

// The outcome of a part on both paths, which must agree: the records ("|" between
// fields), then the failure's message if any. Cut into chunks after every row it must
// convert as it does whole.
test::PathOutcomes outcomes(const std::string& part, const TestOptions& options = {}) {
  // Just the relationships are filled in; the other tables stay as constructed, the same state
  // convert gives its own workbook, strings and styles. The two must stay alike, or the comparison
  // and the returned text would describe different conversions.
  test::SheetTables tables;
  tables.relationships = options.relationships;
  test::ChunkOutcomes chunked = test::chunkOutcomes(tables, part, sheetOptions(options), 64 << 20);
  // A non-fatal check, so the comparison of the two paths still runs and reports when the chunked
  // run differs.
  EXPECT_EQ(chunked.seamed, chunked.whole) << part;
  return test::onBothPaths([&](ParsePath path) {
    return test::sheetOutcome(tables, part, sheetOptions(options), path, 64 << 20);
  });
}

// Converts a worksheet part held in memory on the plain path, throwing its failure;
// records go to the returned text. The general path must give the same outcome.
std::string convert(const std::string& part, const TestOptions& options = {}) {
  // Failures come back from this call as text, so a part that both paths refuse in the same way
  // passes the comparison. The conversion below then raises the failure again as an exception,
  // which is what the EXPECT_THROW callers need.
  test::PathOutcomes both = outcomes(part, options);
  EXPECT_EQ(both.plain, both.general);
  Workbook workbook;
  SharedStrings strings;
  Styles styles;
  std::ostringstream out;
  {
    // The block fixes the lifetimes: sink, writer and sheet are destroyed in reverse order before
    // the text is read, and each outlives the object that was given a reference to it. When toCsv
    // throws, the records written so far are lost with out, so a test that wants them has to build
    // the sheet itself.
    OutputSink sink(out);
    CsvWriter writer(sink, "|", Quoting::minimal, "\n");
    // The part is handed over as a function that makes a fresh source over the same text at each
    // call. It captures part by reference, so the string has to outlive the sheet.
    Sheet sheet(
        workbook, strings, styles, [&part] { return textSource(part); }, options.relationships,
        sheetOptions(options));
    sheet.toCsv(writer);
    // The sheet is closed before the sink it writes to, and both before the text is taken from
    // out.
    sheet.close();
    sink.close();
  }
  return out.str();
}

// Both arguments go in unescaped, which lets a test place markup inside the value, such as
// "12<!--x-->34", and obliges it to escape a plain "&" or "<" itself. The cell has no t attribute.
std::string cell(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}

// The attributes text follows the closing quote of r directly, so it has to start with a space, as
// in " hidden=\"1\"". The row number is text, not an integer, so that "x", "05" or a number beyond
// 64 bits can be written too.
std::string row(const std::string& r, const std::string& cells,
                const std::string& attributes = "") {
  return "<row r=\"" + r + "\"" + attributes + ">" + cells + "</row>";
}

// One sheetData content and the records it must give. The switch comes last and defaults to off,
// so the cases that keep empty lines leave it out.
struct RowCase {
  // Becomes part of the test's name, so it must be unique within the suite and consist of
  // characters googletest accepts there, without spaces or punctuation.
  const char* name;
  std::string body;  // sheetData content
  std::string expected;
  bool skip_empty_lines = false;
};

// Holds no state; it exists to tie the cases instantiated below to the test body.
class RowAssembly : public ::testing::TestWithParam<RowCase> {};

// Going through convert, each case also checks that the two parse paths and the chunked run agree
// on it.
TEST_P(RowAssembly, WritesTheExpectedRecords) {
  const RowCase& c = GetParam();
  TestOptions options;
  options.skip_empty_lines = c.skip_empty_lines;
  EXPECT_EQ(convert(test::worksheet(c.body), options), c.expected);
}

// Plain cells are taken whole by the plain lexer; every other form goes through the
// events. Each row must convert (or fail) exactly as the general parser converts it.
TEST(SheetStream, CellsTakenWholeMatchTheGeneralPath) {
  // Each string is the cell content of one row. They mix cells in the simplest form with ones that
  // differ in a detail: attribute order, an empty value, a formula, single quotes, a tab,
  // entities, child elements, a space before ">", repeated or out-of-order references, and content
  // that has to fail.
  const std::string forms[] = {
      R"(<c r="A1"><v>1</v></c><c r="B1" s="1" t="n"><v>2.5</v></c><c r="C1" t="b"><v>1</v></c>)",
      R"(<c t="s" r="A1"><v>0</v></c><c r="B1" t="str"><v>text, with comma</v></c><c r="C1" cm="1"><v>3</v></c>)",
      R"(<c r="A1"/><c r="B1" s="2"/><c r="C1"><v></v></c><c><v>no reference</v></c><c r="E1"><v>e</v></c>)",
      R"(<c r="A1"><f>1+1</f><v>2</v></c><c r="B1" t="inlineStr"><is><t>x</t></is></c><c r="C1" ><v>c</v></c>)",
      R"(<c r='A1'><v>single</v></c><c	r="B1"><v>tab</v></c><c r="C1"><v>a&amp;b</v></c><c r="D1"><v>]</v></c>)",
      R"(<c r="A1" t="str"><v>caf)"
      "Ã©"
      R"(</v></c><c r="B1"><v>x</v></c ><c r="C1"><v> spaced </v></c>)",
      R"(<c r="C1"><v>later first</v></c><c r="A1"><v>a</v></c><c r="C1"><v>again</v></c>)",
      R"(<c r="A1" r="B1"><v>duplicate</v></c>)",
      R"(<c r="A1"><v>1</v></c><c r="B1"><v>unclosed</c>)",
      R"(<c r="A1" s="x"><v>1</v></c>)",
      R"(<c r="XFE1"><v>1</v></c>)",
      R"(<c r="A1" s="1"><v>not a date</v></c>)",
      R"(<c r="A1" t="n"><v>1e<x/>5</v></c><c r="B1" t="s"><v>0<y></y></v></c>)"};
  for (const std::string& form : forms) {
    // The form is tried alone in row 1, then in a longer body where it also stands directly
    // between two rows and again in row 2, whose cells still carry references to row 1. The second
    // body shows whether a form leaves one path in a different state for what follows.
    for (const std::string& body : {row("1", form), row("1", form) + form + row("2", form)}) {
      test::PathOutcomes both = outcomes(test::worksheet(body));
      EXPECT_EQ(both.plain, both.general) << body;
    }
  }
}

// Gaps follow from the row numbers: 2 then 4 gives 4 - 2 - 1 = 1 empty record, and 1 then 1048576
// gives 1048574. Rows going backwards open no gap, and a hidden row shows as a gap once a later
// row is written, so a hidden last row leaves nothing. The spans value "1:3 5:8" pads to column 8,
// hence seven delimiters after "a". A trailing true in a case turns on skip_empty_lines.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowAssembly,
    ::testing::Values(
        RowCase{"GapGivesEmptyRecord",
                row("1", cell("A1", "a")) + row("2", cell("A2", "b")) + row("4", cell("A4", "d")),
                "a\nb\n\nd\n"},
        RowCase{"SkipEmptyLinesDropsGaps",
                row("1", cell("A1", "a")) + row("2", cell("A2", "b")) + row("4", cell("A4", "d")),
                "a\nb\nd\n", true},
        RowCase{"FirstRowThree", row("3", cell("A3", "c")), "\n\nc\n"},
        RowCase{"HiddenMiddleRow",
                row("1", cell("A1", "a")) + row("2", cell("A2", "b")) +
                    row("3", cell("A3", "c"), " hidden=\"1\"") + row("4", cell("A4", "d")),
                "a\nb\n\nd\n"},
        RowCase{"HiddenLastRow",
                row("1", cell("A1", "a")) + row("2", cell("A2", "b"), " hidden=\"1\""), "a\n"},
        RowCase{"HiddenFirstRow",
                row("1", cell("A1", "a"), " hidden=\"1\"") + row("2", cell("A2", "b")), "\nb\n"},
        RowCase{"HiddenRowLeavesNoTraceWhenSkipping",
                row("1", cell("A1", "a"), " hidden=\"1\"") + row("2", cell("A2", "b")), "b\n",
                true},
        RowCase{"HiddenTrueIsVisible", row("1", cell("A1", "a"), " hidden=\"true\""), "a\n"},
        RowCase{"RowsWithoutNumberWriteNothing",
                "<row><c r=\"A1\"><v>a</v></c></row><row><c><v>b</v></c></row>", ""},
        RowCase{"RowWithoutCellsOnlyOpensAGap",
                row("1", "") + row("2", "") + row("3", cell("A3", "c")), "\n\nc\n"},
        RowCase{"MissingMiddleColumn", row("1", cell("A1", "a") + cell("C1", "c")), "a||c\n"},
        RowCase{"CellsWithoutReferenceFollowTheLastOne",
                row("1", "<c><v>a</v></c><c><v>b</v></c>" + cell("E1", "e") + "<c><v>f</v></c>"),
                "a|b|||e|f\n"},
        RowCase{"ReferenceOfRowNumberOnlySortsFirst",
                row("5", cell("A5", "a") + cell("5", "x") + cell("C5", "c")), "\n\n\n\nx|a|c\n"},
        RowCase{"SpansPadToTheirEnd", row("1", cell("A1", "a"), " spans=\"1:3 5:8\""),
                "a|||||||\n"},
        RowCase{"SingleNumberSpansPadNothing", row("1", cell("A1", "a"), " spans=\"7\""), "a\n"},
        RowCase{"CellWithoutValueIsEmpty",
                row("1", cell("A1", "a") + "<c r=\"B1\" s=\"3\"/>" + cell("C1", "c")), "a||c\n"},
        RowCase{"RowOfValuelessCellsIsWritten",
                row("1", "<c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"1\"/>"), "|\n"},
        RowCase{"RowOfValuelessCellsIsDroppedWhenSkipping",
                row("1", "<c r=\"A1\" s=\"1\"/><c r=\"B1\"/>"), "", true},
        RowCase{"OneEmptyCellIsQuoted", row("1", "<c r=\"A1\"/>"), "\"\"\n"},
        RowCase{"DescendingRowsInDocumentOrder",
                row("3", cell("A3", "c")) + row("1", cell("A1", "a")), "\n\nc\na\n"},
        RowCase{"LaterCellWithSameKeyWins", row("1", cell("B1", "first") + cell("B1", "second")),
                "|second\n"},
        RowCase{
            "InlineStringPassesOnlyItsFirstRun",
            row("1", "<c r=\"A1\" t=\"inlineStr\"><is><r><t>one</t></r><r><t>two</t></r></is></c>"),
            "one\n"},
        RowCase{"NonNumericRowNumberOpensNoGap",
                row("x", cell("Ax", "a")) + row("2", cell("A2", "b")), "a\n\nb\n"},
        RowCase{"CellsOutOfOrderAreSortedAndTheLastOfAKeyWins",
                row("1", cell("C1", "c") + cell("A1", "a") + cell("C1", "c2") + cell("B1", "b") +
                             cell("A1", "a2")),
                "a2|b|c2\n"},
        RowCase{"RepeatedKeysWithANegativeOneKeepOneFieldEach",
                row("5", cell("C5", "c") + cell("5", "x") + cell("C5", "c2") + cell("5", "y")),
                "\n\n\n\ny|c2\n"},
        RowCase{"NegativeRowOpensNoGapAndLaterGapsStartAtRowOne",
                row("-5", cell("A-5", "a")) + row("3", cell("A3", "c")), "a\n\n\nc\n"},
        RowCase{"ValueTextAroundCommentProcessingInstructionOrCdataIsWhole",
                row("1", cell("A1", "a")) +
                    row("2", cell("A2", "12<!--x-->34") +
                                 "<c r=\"B2\" t=\"inlineStr\"><is><t>56<?pi x?>78</t></is></c>" +
                                 cell("C2", "9<![CDATA[1]]>0") + cell("D2", "1<!---->")) +
                    row("3", cell("A3", "<!---->2")),
                "a\n1234|5678|910|1\n2\n"},
        // Rendered from the whole text, not piece by piece: "1e" alone is no number.
        RowCase{"ValueCutByChildElementsRendersItsWholeText",
                row("1",
                    "<c r=\"A1\" t=\"n\"><v>1e<x/>5</v></c>"
                    "<c r=\"B1\" t=\"b\"><v><x/>1<x>0</x></v></c>"),
                "100000.000000|10\n"},
        RowCase{"LastRowOfTheSheet",
                row("1", cell("A1", "a")) + row("1048576", cell("A1048576", "z")),
                "a\n" + std::string(1048574, '\n') + "z\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The width is the number of columns the range spans, not its last column: B2:D9 gives 4 - 2 + 1 =
// 3 fields, still counted from column A, so the record is an empty field, "b" and an empty field.
// AB is column 26 + 2 = 28, hence 27 delimiters.
TEST(SheetDimension, PadsRowsToTheColumnCount) {
  EXPECT_EQ(convert(test::worksheet(row("1", cell("A1", "a")), "<dimension ref=\"A1:E5\"/>")),
            "a||||\n");
  EXPECT_EQ(convert(test::worksheet(row("2", cell("B2", "b")), "<dimension ref=\"B2:D9\"/>")),
            "\n|b|\n");
  EXPECT_EQ(convert(test::worksheet(row("1", cell("A1", "a")), "<dimension ref=\"A1:AB9\"/>")),
            "a" + std::string(27, '|') + "\n");
}

// No colon, lower-case letters, an end without a column and an empty text: each leaves the row at
// its own single field instead of failing the sheet.
TEST(SheetDimension, IgnoresUnusableReferences) {
  for (const char* ref : {"A1", "a1:e5", "A1:5", ""})
    EXPECT_EQ(convert(test::worksheet(row("1", cell("A1", "a")),
                                      "<dimension ref=\"" + std::string(ref) + "\"/>")),
              "a\n")
        << ref;
}

// Two differences from unprefixed parts show here. The dimension A1:D1 would pad the first record
// to four fields but it has three, and the inline string gives both runs, "ab", where the
// unprefixed form passes just its first.
TEST(SheetStream, PrefixedElementsConvertLikePlainOnesButDimensionIsIgnored) {
  std::string part =
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:dimension ref=\"A1:D1\"/><x:sheetData>"
      "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c><x:c r=\"C1\"><x:v>3</x:v></x:c></x:row>"
      "<x:row r=\"3\"><x:c r=\"B3\" "
      "t=\"inlineStr\"><x:is><x:r><x:t>a</x:t></x:r><x:r><x:t>b</x:t></x:r></x:is></x:c></x:row>"
      "</x:sheetData></x:worksheet>";
  // Without an unprefixed "t", collection spans every run of the inline string.
  EXPECT_EQ(convert(part), "1||3\n\n|ab\n");
}

// The first record loses its empty end, C1 being absent and D1 empty, which sets the width to two.
// That width then also cuts row 2, so its values 3 and 4 are dropped although they are not empty.
TEST(SheetStream, SkipTrailingColumnsFixesTheWidthFromTheFirstRecord) {
  std::string body =
      row("1", cell("A1", "a") + cell("B1", "b") + "<c r=\"D1\"/>") +
      row("2", cell("A2", "1") + cell("B2", "2") + cell("C2", "3") + cell("D2", "4"));
  TestOptions options;
  options.skip_trailing_columns = true;
  EXPECT_EQ(convert(test::worksheet(body), options), "a|b\n1|2\n");
}

// Cutting a first record of nothing but empty fields leaves no field at all, written as a bare
// line end. A width of zero is not applied to the rows after it: row 2 keeps its three fields.
TEST(SheetStream, SkipTrailingColumnsWithAnEmptyFirstRecordKeepsLaterRecordsWhole) {
  std::string body =
      row("1", "<c r=\"A1\"/><c r=\"B1\"/>") + row("2", cell("A2", "1") + cell("C2", "3"));
  TestOptions options;
  options.skip_trailing_columns = true;
  EXPECT_EQ(convert(test::worksheet(body), options), "\n1||3\n");
}

// The value is 3 * 1048576 characters long and has an escaped ampersand inside, so its text cannot
// be passed on as one unchanged stretch of the input.
TEST(SheetStream, TextLongerThanTheParserBufferArrivesWhole) {
  std::string long_text(3 << 20, 'x');
  long_text[12345] = '&';
  // Position 12345 holds the "&" itself, so the tail resumes at 12346. Taking it from 12345 would
  // leave a bare ampersand in the part.
  std::string escaped = long_text.substr(0, 12345) + "&amp;" + long_text.substr(12346);
  std::string part =
      test::worksheet(row("1", "<c r=\"A1\" t=\"inlineStr\"><is><t>" + escaped + "</t></is></c>"));
  EXPECT_EQ(convert(part), long_text + "\n");
}

// Builds the sheet by hand because convert gives no text back when the conversion throws, and the
// point here is what was written before the failure.
TEST(SheetStream, MalformedPartFailsAfterTheRowsBefore) {
  Workbook workbook;
  SharedStrings strings;
  Styles styles;
  std::ostringstream out;
  std::string part = test::worksheet(row("1", cell("A1", "a")) + row("2", cell("A2", "b")));
  // The count 12 is the length of "</sheetData>". Element names are case-sensitive in XML, so the
  // changed letter is enough to make the tags mismatch.
  part.replace(part.find("</sheetData>"), 12,
               "</sheetdata>");  // mismatched end tag after both rows
  {
    OutputSink sink(out);
    CsvWriter writer(sink, ",", Quoting::minimal, "\n");
    Sheet sheet(workbook, strings, styles, [&part] { return textSource(part); }, {}, {});
    // No close follows the failure. Both records have to reach out by the time the block has
    // destroyed the sheet, the writer and the sink, which is why the text is compared after it.
    EXPECT_THROW(sheet.toCsv(writer), XmlError);
  }
  EXPECT_EQ(out.str(), "a\nb\n");
}

// Each input is a few bytes that ask for a huge result. Taken literally, the row number
// 99999999999 alone would call for almost a hundred thousand million empty records before the
// first cell.
TEST(SheetStream, HostileReferencesAreRefusedNotExpanded) {
  EXPECT_THROW(convert(test::worksheet(row("1", cell("ZZZZZZZZ1", "a")))), DataError);
  EXPECT_THROW(convert(test::worksheet(row("1", cell("A1", "a"), " spans=\"1:999999999\""))),
               DataError);
  EXPECT_THROW(convert(test::worksheet(row("99999999999", cell("A99999999999", "a")))), DataError);
}

// Nothing beyond row 1,048,576 or, for padding, column XFD: no sheet writes more than a
// sheet within those limits could.
TEST(SheetStream, RowsAndPaddingBeyondTheSheetLimitsFail) {
  // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column allowed. A record of that width has
  // 16383 delimiters, whether the padding comes from spans or from the dimension.
  const std::string xfd_row = row("1", cell("A1", "a"), " spans=\"1:16384\"");
  EXPECT_EQ(convert(test::worksheet(xfd_row)), "a" + std::string(16383, '|') + "\n");
  EXPECT_EQ(convert(test::worksheet(row("1", cell("A1", "a")), "<dimension ref=\"A1:XFD1\"/>")),
            "a" + std::string(16383, '|') + "\n");
  // One column further, 16385 or XFE, has to fail; together with the two checks above this pins
  // the limit from both sides for each source of padding.
  EXPECT_THROW(convert(test::worksheet(row("1", cell("A1", "a"), " spans=\"1:16385\""))),
               DataError);
  EXPECT_THROW(convert(test::worksheet(row("1", cell("A1", "a")), "<dimension ref=\"A1:XFE1\"/>")),
               DataError);
  // One row past the last. That row 1048576 itself still converts is covered by the
  // LastRowOfTheSheet case.
  EXPECT_THROW(convert(test::worksheet(row("1048577", cell("A1048577", "a")))), DataError);
  // Numbers too large for 64 bits are out of range as well, not "no number".
  for (const std::string& sheet :
       {test::worksheet(row("9223372036854775808", cell("A1", "a"))),
        test::worksheet(row("1", cell("A1", "a"), " spans=\"1:9223372036854775808\"")),
        test::worksheet(row("1", cell("A1", "a")), "<dimension ref=\"A1:ZZZZZZZZZZZZZZZ1\"/>")})
    EXPECT_THROW(convert(sheet), DataError) << sheet;
  // A dimension's rows do not count, however large.
  EXPECT_EQ(convert(test::worksheet(row("1", cell("A1", "a")),
                                    "<dimension ref=\"A1:C99999999999999999999\"/>")),
            "a||\n");
  // The gap between these two rows does not fit in 64 bits.
  EXPECT_THROW(convert(test::worksheet(row("-9223372036854775807", cell("A1", "a")) +
                                       row("9223372036854775807", cell("A1", "b")))),
               DataError);
}

TEST(SheetStream, ARowHoldsOneEntryPerColumn) {
  std::string cells;
  // All the cells share the key A1, so each replaces the one before and the last value, 299999, is
  // what remains. The count is far above the number of columns, so a limit on cells rather than on
  // distinct keys would refuse this row.
  for (int i = 0; i < 300000; ++i)
    cells += "<c r=\"A1\"><v>" + std::to_string(i) + "</v></c>";
  EXPECT_EQ(convert(test::worksheet(row("1", cells))), "299999\n");
  std::string descending;
  // Distinct columns arriving from right to left are in the least favourable order for keeping a
  // row sorted as it is read; they must still come out ascending and complete.
  for (int column = 3000; column >= 1; --column)
    descending += cell(columnLetters(column) + "1", std::to_string(column));
  std::string expected;
  // The delimiter goes before every number but the first, so the expected record has 2999 of them
  // for 3000 fields.
  for (int column = 1; column <= 3000; ++column)
    expected += (column > 1 ? "|" : "") + std::to_string(column);
  EXPECT_EQ(convert(test::worksheet(row("1", descending))), expected + "\n");
}

// Guards the number of entries a row may hold, where the tests above guard the column a cell may
// stand in.
TEST(SheetStream, TooManyDistinctCellsFailAsTheyArrive) {
  std::string cells;
  // The inclusive bound makes kMaxColumns + 1 cells, one more than a row has columns. The
  // reference for i = 12 is "121": taking off the row number "1" leaves "12" as its column
  // letters, so no two cells replace each other, and negative keys cannot trip the check for
  // columns beyond XFD.
  for (int i = 0; i <= kMaxColumns; ++i)
    cells += "<c r=\"" + std::to_string(i) + "1\"/>";
  // Digits as column letters give every cell a key of its own, all negative.
  EXPECT_THROW(convert(test::worksheet("<row r=\"1\">" + cells + "</row>")), DataError);
}

// A record never grows beyond column XFD: the sheet is refused at the first cell beyond
// it, named in the message, instead of writing a megabyte of empty fields per row.
TEST(SheetStream, CellsBeyondColumnXfdRefuseTheSheet) {
  // The last allowed column still converts: 16383 empty fields, then the value.
  EXPECT_EQ(convert(test::worksheet(row("1", cell("XFD1", "z")))), std::string(16383, '|') + "z\n");
  struct Case {
    std::string cells, refused;
  };
  // BGQCV is column 1048576, the width of about a megabyte of delimiters per row. The cell without
  // a reference follows XFD and is therefore named after the next column and its row's number,
  // XFE2. The long reference is cut to 60 characters, "XFE" and 57 digits, before the dots.
  const Case cases[] = {
      {cell("XFE1", "a"), "XFE1"},
      {cell("A1", "a") + cell("BGQCV1", "b"), "BGQCV1"},
      {cell("XFD1", "a") + "<c><v>next</v></c>", "XFE2"},
      // A hostile reference is quoted in part, not as its megabytes.
      {cell("XFE" + std::string(3 << 20, '2'), "a"), "XFE" + std::string(57, '2') + "..."}};
  for (const Case& c : cases) {
    std::string part = test::worksheet(row("1", cell("A1", "kept")) + row("2", c.cells));
    // Caught by hand rather than with EXPECT_THROW because the message is compared as well.
    // Another exception type is not caught here and fails the test.
    try {
      convert(part);
      ADD_FAILURE() << c.cells;
    } catch (const DataError& refusal) {
      EXPECT_STREQ(refusal.what(), ("cell " + c.refused + " lies beyond column XFD").c_str());
    }
  }
}

// Merged cells and hyperlinks.

Relationships linkRelationships() {
  // Two ids with targets that can be told apart in the output, and rId3 without one, for the case
  // where a link is known but leads nowhere.
  Relationships rels;
  rels.add("rId1", RelationshipEntry{"hyperlink", "http://one.example"});
  rels.add("rId2", RelationshipEntry{"hyperlink", "http://two.example"});
  rels.add("rId3", RelationshipEntry{"hyperlink", std::nullopt});
  return rels;
}

// Merging alone, with no relationships, since merged ranges do not refer to any.
TestOptions merging() {
  TestOptions options;
  options.merge_cells = true;
  return options;
}

// A link names its target through an id, so the relationships have to come along with the switch.
// The argument adds merging for tests of both together.
TestOptions linking(bool merge = false) {
  TestOptions options;
  options.hyperlinks = true;
  options.merge_cells = merge;
  options.relationships = linkRelationships();
  return options;
}

// Three columns by two rows, with A1 as the anchor the other five cells copy from.
const std::string kMergeA1C2 = "<mergeCells count=\"1\"><mergeCell ref=\"A1:C2\"/></mergeCells>";

// A cell's key is its column letters and its row's "r" as written; only a canonical key
// names a merged cell, whatever row the key happens to spell.
TEST(MergedCells, KeysFromUnusualRowNumbersMatchAsSpelled) {
  // Covers rows 5 to 15, so keys such as A11 and B15 lie inside it even when the row that holds
  // the cell is row 1 or row 5.
  const std::string merge = "<mergeCells count=\"1\"><mergeCell ref=\"A5:B15\"/></mergeCells>";
  struct Case {
    std::string body, expected;
  };
  // In row 1 the reference A15 loses one character and gives the letters "A1"; joined with the row
  // number, its key is A11, which is inside the range. As a column, "A1" counts 1 * 26 for A and
  // 49 - 64 = -15 for the digit, so 11, hence ten delimiters. "B1" gives 52 - 15 = 37, hence 36.
  const Case cases[] = {
      {row("5", cell("A5", "T") + cell("B5", "x")), "\n\n\n\nT|T\n"},
      {row("05", cell("A05", "T") + cell("B05", "x")),
       "\n\n\n\nT|x\n"},  // "A05" is no canonical key
      // The column letters are the reference less as many characters as the row number
      // has: "A1" and "B1" here, which also place the cells far to the right.
      {row("5", cell("A5", "T")) + row("1", cell("A15", "y")),
       "\n\n\n\nT\n" + std::string(10, '|') + "T\n"},
      {row("5", cell("A5", "T")) + row("5", cell("B15", "y")),
       "\n\n\n\nT\n" + std::string(36, '|') + "T\n"},
      {row("x", cell("Ax", "T")) + row("5", cell("A5", "T") + cell("B5", "z")),
       "T\n\n\n\n\nT|T\n"}};
  for (const Case& c : cases)
    EXPECT_EQ(convert(test::worksheet(c.body, "", merge), merging()), c.expected) << c.body;
}

// B2 has no cell in the part, so its field stays empty although it is in the range: copying fills
// cells that exist and adds none. C1 loses its own text to the anchor's. The second check runs the
// same part with merging off.
TEST(MergedCells, CopyTheAnchorTextIntoPresentCells) {
  std::string body = row("1", cell("A1", "T") + "<c r=\"B1\"/>" + cell("C1", "own")) +
                     row("2", "<c r=\"A2\"/><c r=\"C2\"/>");
  EXPECT_EQ(convert(test::worksheet(body, "", kMergeA1C2), merging()), "T|T|T\nT||T\n");
  EXPECT_EQ(convert(test::worksheet(body, "", kMergeA1C2)), "T||own\n||\n");
}

// A1 is in the range but not in the row, so no text is recorded for it and B1 keeps its own rather
// than becoming empty.
TEST(MergedCells, AnchorWithoutCellLeavesOthersAlone) {
  std::string body = row("1", cell("B1", "own"));
  EXPECT_EQ(
      convert(test::worksheet(body, "", "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>"),
              merging()),
      "|own\n");
}

// The three cells have different texts, so a range taken by mistake would show as a copied "a" or
// "b". None of these references fails the sheet.
TEST(MergedCells, IgnoreSingleReferencesReversedAndMalformedRanges) {
  std::string body = row("1", cell("A1", "a") + cell("B1", "b") + cell("C1", "c"));
  for (const char* ref : {"A1", "C1:A1", "a1:c1", "$A$1:$C$1", "B1:B0"})
    EXPECT_EQ(convert(test::worksheet(
                          body, "",
                          "<mergeCells><mergeCell ref=\"" + std::string(ref) + "\"/></mergeCells>"),
                      merging()),
              "a|b|c\n")
        << ref;
}

// The range holds 16384 * 1048576 cells, over 17 thousand million, so the cost must not grow with
// the cells a range covers.
TEST(MergedCells, WholeSheetRangeStaysCheap) {
  std::string body =
      row("1", cell("A1", "a") + cell("B1", "b")) + row("1048576", cell("XFD1048576", "z"));
  std::string out = convert(
      test::worksheet(body, "", "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>"),
      merging());
  // The output has over a million lines, so just its ends are checked: B1 takes the anchor's "a",
  // and so does the very last cell in place of its own "z".
  EXPECT_EQ(out.substr(0, 4), "a|a\n");
  EXPECT_EQ(out.substr(out.size() - 3), "|a\n");
}

// With A1:B1 first, the later B1:C1 owns B1 and makes it an anchor: B1 keeps "b" and C1 copies it.
TEST(MergedCells, LaterOverlappingRangeWins) {
  std::string body = row("1", cell("A1", "a") + cell("B1", "b") + cell("C1", "c"));
  std::string blocks =
      "<mergeCells><mergeCell ref=\"A1:B1\"/><mergeCell ref=\"B1:C1\"/></mergeCells>";
  EXPECT_EQ(convert(test::worksheet(body, "", blocks), merging()), "a|b|b\n");
  // B1 now belongs to A1:B1, so it is no anchor, and C1 has none to copy from.
  std::string reversed =
      "<mergeCells><mergeCell ref=\"B1:C1\"/><mergeCell ref=\"A1:B1\"/></mergeCells>";
  EXPECT_EQ(convert(test::worksheet(body, "", reversed), merging()), "a|a|c\n");
}

// The merged-cell step as a map with one entry per cell of every range, each later range
// replacing the entries of earlier ones; a cell copies from the entry under its anchor
// reference once that entry recorded a text.
class LiteralMergedCells {
 public:
  // Enters the ranges in order, so an overlapping later range overwrites the entry, anchor
  // included. Its cost is one map entry per cell, which suits the tiny grids of the random test.
  explicit LiteralMergedCells(const std::vector<std::string>& refs) {
    for (const std::string& ref : refs) {
      // The anchor is kept as spelled in the reference. One written "A01" never equals the key
      // "A1", so no cell can record a text for it.
      std::size_t colon = ref.find(':');
      auto range = CellRange::parse(ref);
      if (!range || range->lastColumn < range->firstColumn) continue;
      for (std::int64_t column = range->firstColumn; column <= range->lastColumn; ++column)
        for (std::int64_t r = range->firstRow; r <= range->lastRow; ++r)
          entries[columnLetters(column) + std::to_string(r)] =
              Entry{ref.substr(0, colon), std::nullopt};
    }
  }
  // Has to be called in the order the cells stand in the part, because an anchor's call stores the
  // text that later calls copy. A copy that comes before its anchor keeps its own text.
  std::string apply(const std::string& key, const std::string& text) {
    auto entry = entries.find(key);
    if (entry == entries.end()) return text;
    if (entry->second.copyFrom == key) {
      entry->second.value = text;
      return text;
    }
    // The anchor's entry may itself belong to a later range. It then copies from elsewhere and
    // never records a text: with B1:C1 followed by A1:B1, nothing is stored under B1 and C1 keeps
    // its own.
    auto anchor = entries.find(entry->second.copyFrom);
    return anchor != entries.end() && anchor->second.value ? *anchor->second.value : text;
  }

 private:
  struct Entry {
    std::string copyFrom;
    // Empty until the anchor's cell has been seen. That differs from a recorded empty text, which
    // is copied and blanks the other cells.
    std::optional<std::string> value;
  };
  std::map<std::string, Entry> entries;
};

// Builds a random sheet and, from the same choices, the output the literal map predicts. The fixed
// seed repeats the same rounds from run to run with a given standard library, so a failure can be
// reproduced.
TEST(MergedCells, MatchTheLiteralPerCellMapOnRandomOverlappingRanges) {
  std::mt19937 random(20261216);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    const int rows = pick(1, 8), columns = pick(1, 8);
    std::vector<std::string> refs;
    for (int n = pick(1, 12); n > 0; --n) {
      // The start may lie one column or row outside the grid, and the end may lie before the
      // start, so ranges that miss every cell or are reversed occur too. One start in ten has a
      // zero before its row number.
      int column = pick(1, columns + 1), r = pick(1, rows + 1);
      std::string first = columnLetters(column) + (pick(0, 9) == 0 ? "0" : "") + std::to_string(r);
      std::string last = columnLetters(column + pick(-1, 3)) + std::to_string(r + pick(-1, 3));
      refs.push_back(first + ":" + last);
    }
    LiteralMergedCells literal(refs);
    std::string body, expected, blocks = "<mergeCells>";
    for (const std::string& ref : refs)
      blocks += "<mergeCell ref=\"" + ref + "\"/>";
    blocks += "</mergeCells>";
    for (int r = 1; r <= rows; ++r) {
      std::string cells;
      std::vector<std::string> fields;  // up to the last present cell
      std::vector<int> present;
      for (int column = 1; column <= columns; ++column) {
        // The first column is never left out, so every row has a record and the list of present
        // columns is never empty when one is picked from it below.
        if (column > 1 && pick(0, 4) == 0) continue;
        std::string key = columnLetters(column) + std::to_string(r);
        std::string text = pick(0, 5) == 0 ? "" : "t" + key;
        cells += text.empty() ? "<c r=\"" + key + "\"/>" : cell(key, text);
        // Growing to the current column fills the skipped ones with empty fields and makes the
        // last element this cell's. Columns left out at the end of a row add nothing, as in the
        // real output without a dimension or spans.
        fields.resize(static_cast<std::size_t>(column));
        fields.back() = literal.apply(key, text);
        present.push_back(column);
      }
      // A cell written again later in its row takes its column over: an anchor records
      // its new text, which the cells before it do not show.
      for (int again = pick(0, 2); again > 0; --again) {
        // Picks among the columns already present, so a repeated cell replaces a field and never
        // widens the record.
        int column =
            present[static_cast<std::size_t>(pick(0, static_cast<int>(present.size()) - 1))];
        std::string key = columnLetters(column) + std::to_string(r);
        std::string text = "u" + key + std::to_string(again);
        cells += cell(key, text);
        // Just this field is changed. Copies made earlier in the row keep the text they took,
        // while rows below copy the new one from the map.
        fields[static_cast<std::size_t>(column - 1)] = literal.apply(key, text);
      }
      body += row(std::to_string(r), cells);
      if (fields.size() == 1 && fields[0].empty())
        expected += "\"\"";  // how one empty field is written
      for (std::size_t i = 0; i < fields.size(); ++i)
        expected += (i > 0 ? "|" : "") + fields[i];
      expected += "\n";
    }
    // A fatal check: the first differing round ends the test and prints its ranges and rows,
    // instead of up to 300 reports.
    ASSERT_EQ(convert(test::worksheet(body, "", blocks), merging()), expected) << blocks << "\n"
                                                                               << body;
  }
}

// The block is found by searching for the unprefixed tag text, so in the prefixed part the merge
// has no effect and B1 stays empty, while the rows themselves still convert.
TEST(MergedCells, WithoutBlockOrWithPrefixedRootNothingChanges) {
  std::string body = row("1", cell("A1", "a") + cell("B1", "b"));
  EXPECT_EQ(convert(test::worksheet(body), merging()), "a|b\n");
  std::string prefixed =
      "<x:worksheet "
      "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
      "<x:row r=\"1\"><x:c r=\"A1\"><x:v>a</x:v></x:c><x:c r=\"B1\"/></x:row></x:sheetData>"
      "<x:mergeCells><x:mergeCell ref=\"A1:B1\"/></x:mergeCells></x:worksheet>";
  EXPECT_EQ(convert(prefixed, merging()), "a|\n");
}

// The block is parsed as a document of its own, made of the root's start tag, the block and a
// closing tag. Here the start tag is self-closing, so the block lands after the end of the root
// and the parser refuses it.
TEST(MergedCells, FragmentTheParserRejectsFailsTheSheet) {
  std::string part =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"
      "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>";
  EXPECT_THROW(convert(part, merging()), XmlError);
}

// Three links, one of which can be followed: rId3 has no target and B1 gives a location without an
// id. Those two cells keep their bare text and the sheet does not fail.
TEST(Hyperlinks, WrapLinkedCellsInAnchorMarkup) {
  std::string body = row("1", cell("A1", "T") + cell("B1", "U") + cell("C1", "V"));
  std::string links =
      "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/><hyperlink ref=\"C1\" r:id=\"rId3\"/>"
      "<hyperlink ref=\"B1\" location=\"Sheet2!A1\"/></hyperlinks>";
  EXPECT_EQ(convert(test::worksheet(body, "", links), linking()),
            "<a href='http://one.example'>T</a>|U|V\n");
}

// The copy takes the anchor's finished text with its markup, so B1 shows the target of rId1 and
// its own link to rId2 is not used.
TEST(Hyperlinks, MergedCopiesCarryTheAnchorsLink) {
  std::string body = row("1", cell("A1", "T") + cell("B1", "U"));
  std::string blocks =
      "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>"
      "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/><hyperlink ref=\"B1\" "
      "r:id=\"rId2\"/></hyperlinks>";
  std::string linked = "<a href='http://one.example'>T</a>";
  EXPECT_EQ(convert(test::worksheet(body, "", blocks), linking(true)),
            linked + "|" + linked + "\n");
}

// B2 lies in the range but has no cell, so the second record ends after one linked field.
TEST(Hyperlinks, RangeLinksCoverEveryCell) {
  std::string body = row("1", cell("A1", "a") + cell("B1", "b")) + row("2", cell("A2", "c"));
  std::string links = "<hyperlinks><hyperlink ref=\"A1:B2\" r:id=\"rId2\"/></hyperlinks>";
  EXPECT_EQ(convert(test::worksheet(body, "", links), linking()),
            "<a href='http://two.example'>a</a>|<a href='http://two.example'>b</a>\n<a "
            "href='http://two.example'>c</a>\n");
}

// B1 is covered by the range alone and links to the second target in both orders; A1 is covered
// twice and follows whichever link stands last in the block.
TEST(Hyperlinks, TheLaterOfASingleReferenceAndARangeWins) {
  std::string body = row("1", cell("A1", "a") + cell("B1", "b"));
  auto link = [](const char* ref, const char* id) {
    return "<hyperlink ref=\"" + std::string(ref) + "\" r:id=\"" + id + "\"/>";
  };
  std::string one = "<a href='http://one.example'>", two = "<a href='http://two.example'>";
  EXPECT_EQ(convert(test::worksheet(body, "",
                                    "<hyperlinks>" + link("A1:B1", "rId2") + link("A1", "rId1") +
                                        "</hyperlinks>"),
                    linking()),
            one + "a</a>|" + two + "b</a>\n");
  EXPECT_EQ(convert(test::worksheet(body, "",
                                    "<hyperlinks>" + link("A1", "rId1") + link("A1:B1", "rId2") +
                                        "</hyperlinks>"),
                    linking()),
            two + "a</a>|" + two + "b</a>\n");
}

// Rows that hold no link and no merged range are passed over on the plain path without a
// lookup. A cell whose reference names another row, a lower-case or zero-padded reference
// and a link written as a text that names no cell must come out as each cell's own
// reference says, as the general path, which looks up every cell, has them (convert
// compares the two).
TEST(CellFill, RowsWithoutRangesStillJudgeEachCellByItsReference) {
  // Every link uses the same id, so the cases differ in which cells are linked and not in where
  // they lead.
  auto links = [](const std::vector<std::string>& refs) {
    std::string block = "<hyperlinks>";
    for (const std::string& ref : refs)
      block += "<hyperlink ref=\"" + ref + "\" r:id=\"rId1\"/>";
    return block + "</hyperlinks>";
  };
  auto linked = [](const std::string& text) {
    return "<a href='http://one.example'>" + text + "</a>";
  };
  // Texts are listed instead of whole records, because some references place a cell far to the
  // right and the empty fields before it are beside the point here.
  struct Case {
    const char* name;
    std::string body;
    std::string blocks;
    std::vector<std::string> linkedTexts;
    std::vector<std::string> plainTexts;
  };
  // In the second case the cell written A3 stands in row 2 and is linked, while the one in row 3
  // calls itself A2 and is not: the reference decides, not the row around it. In the third, A11 in
  // row 1 and A13 in row 3 end in their row's digit, yet still match the links by their full
  // spelling.
  const Case cases[] = {
      {"only the linked row",
       row("1", cell("A1", "p")) + row("3", cell("A3", "q")) + row("4", cell("A4", "r")),
       links({"A3"}),
       {"q"},
       {"p", "r"}},
      {"a cell of another row",
       row("2", cell("A3", "p")) + row("3", cell("A2", "q")),
       links({"A3"}),
       {"p"},
       {"q"}},
      {"the row's digits end another reference",
       row("1", cell("A11", "p")) + row("3", cell("A13", "q")) + row("4", cell("A4", "r")),
       links({"A11", "A13"}),
       {"p", "q"},
       {"r"}},
      {"a lower-case link matched as written",
       row("1", cell("b1", "p")) + row("2", cell("B2", "q")),
       links({"b1"}),
       {"p"},
       {"q"}},
      {"a zero-padded row names no cell",
       row("02", cell("A02", "p")) + row("3", cell("A3", "q")),
       links({"A2", "A3"}),
       {"q"},
       {"p"}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure below, including those reported from within convert.
    SCOPED_TRACE(c.name);
    std::string out = convert(test::worksheet(c.body, "", c.blocks), linking());
    for (const std::string& text : c.linkedTexts)
      EXPECT_NE(out.find(linked(text)), std::string::npos) << out;
    // A plain text must be present and must not appear inside the link markup; the second check
    // alone would also pass if the cell were missing.
    for (const std::string& text : c.plainTexts) {
      EXPECT_NE(out.find(text), std::string::npos) << out;
      EXPECT_EQ(out.find(linked(text)), std::string::npos) << out;
    }
  }
  // Merged ranges in some rows: the other rows keep their cells.
  std::string body = row("1", cell("A1", "m") + cell("B1", "n")) + row("2", cell("A2", "o")) +
                     row("3", cell("A3", "x")) + row("4", cell("B4", "y"));
  // The ranges are listed out of row order, the lower one first. Row 2 between them is untouched,
  // and in row 4 B4 takes the "x" of A3 while the absent A4 stays an empty field.
  EXPECT_EQ(convert(test::worksheet(body, "",
                                    "<mergeCells><mergeCell ref=\"A3:B4\"/><mergeCell "
                                    "ref=\"A1:B1\"/></mergeCells>"),
                    merging()),
            "m|m\no\nx\n|x\n");
}

// The opening marker for links is the whole tag "<hyperlinks>", so one with an attribute is not
// recognised, unlike "<mergeCells", which may carry a count. In the second part the tag matches,
// but rId1 finds no relationship and the text stays plain.
TEST(Hyperlinks, NeedTheExactOpeningTagAndTheSheetsRelationships) {
  std::string body = row("1", cell("A1", "a"));
  std::string with_attributes =
      "<hyperlinks count=\"1\"><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>";
  EXPECT_EQ(convert(test::worksheet(body, "", with_attributes), linking()), "a\n");
  TestOptions no_relationships = linking();
  no_relationships.relationships = Relationships{};
  std::string links = "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>";
  EXPECT_EQ(convert(test::worksheet(body, "", links), no_relationships), "a\n");
}

}  // namespace
}  // namespace gridwain
