// A sheet cut into chunks after every row and converted on two threads writes exactly
// what one thread writes, and fails exactly as it fails, whatever spans the seams.
#include <gtest/gtest.h>

#include <string>

#include "sheet/SheetOptions.h"
#include "support/ScannerDifferential.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

std::string cell(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}

std::string row(const std::string& r, const std::string& cells,
                const std::string& attributes = "") {
  return "<row r=\"" + r + "\"" + attributes + ">" + cells + "</row>";
}

// Rows 1 to `count` of `width` cells each, numbered from `first`.
std::string rows(int first, int count, int width = 3) {
  std::string body;
  for (int r = first; r < first + count; ++r) {
    std::string cells;
    for (int c = 0; c < width; ++c) {
      std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      cells += cell(ref, std::to_string(r * 10 + c));
    }
    body += row(std::to_string(r), cells);
  }
  return body;
}

// How far a case gets in chunks before one thread takes over, if it does: a case meant to
// cross seams must not pass on one thread alone.
enum class Reach {
  seams,  // the first chunk and more
  head,   // the first chunk only
  none,   // one thread from the start
};

struct SeamCase {
  const char* name;
  std::string part;
  Reach reach = Reach::seams;
  bool skipEmptyLines = false;
  bool skipTrailingColumns = false;
  bool mergeCells = false;
  bool hyperlinks = false;
  bool escapeStrings = false;
};

Relationships links() {
  Relationships rels;
  rels.add("rId1", RelationshipEntry{"hyperlink", "http://one.example"});
  return rels;
}

class ChunkSeams : public ::testing::TestWithParam<SeamCase> {};

TEST_P(ChunkSeams, ConvertAsOneThreadDoes) {
  const SeamCase& c = GetParam();
  SheetOptions options;
  options.skipEmptyLines = c.skipEmptyLines;
  options.skipTrailingColumns = c.skipTrailingColumns;
  options.mergeCells = c.mergeCells;
  options.hyperlinks = c.hyperlinks;
  options.escapeStrings = c.escapeStrings;
  test::SheetTables tables;
  if (c.hyperlinks) tables.relationships = links();
  test::ChunkOutcomes outcomes = test::chunkOutcomes(tables, c.part, options, 64 << 20);
  EXPECT_EQ(outcomes.seamed, outcomes.whole);
  EXPECT_NE(outcomes.whole, "");  // every case writes records or fails
  if (c.reach == Reach::seams)
    EXPECT_GT(outcomes.chunks, 1u);
  else
    EXPECT_EQ(outcomes.chunks, c.reach == Reach::head ? 1u : 0u);
}

const std::string kMerge = "<mergeCells><mergeCell ref=\"A2:B3\"/></mergeCells>";
const std::string kLinks = "<hyperlinks><hyperlink ref=\"B2\" r:id=\"rId1\"/></hyperlinks>";

INSTANTIATE_TEST_SUITE_P(
    Sheets, ChunkSeams,
    ::testing::Values(
        SeamCase{"PlainRows", test::worksheet(rows(1, 6))},
        SeamCase{"GapsAtSeams",
                 test::worksheet(row("2", cell("A2", "a")) + row("5", cell("A5", "b")) +
                                 row("6", cell("A6", "c")) + row("40", cell("A40", "d")))},
        SeamCase{"GapAfterRowsThatOpenNone",
                 test::worksheet(rows(1, 2) + row("x", cell("Ax", "x")) + row("", "") +
                                 row("-3", cell("A-3", "n")) + row("9", cell("A9", "nine")) +
                                 row("4", cell("A4", "back")) + row("7", cell("A7", "on")))},
        SeamCase{
            "EmptyAndHiddenRowsBetween",
            test::worksheet(rows(1, 2) + row("3", "") + row("4", cell("A4", "h"), " hidden=\"1\"") +
                            "<row><c r=\"A5\"><v>no number</v></c></row>" + rows(6, 2))},
        SeamCase{
            "SkippedEmptyLines",
            test::worksheet(rows(1, 2) + row("3", "<c r=\"A3\"/>") + row("8", cell("A8", "e")) +
                            row("9", "<c r=\"A9\"/><c r=\"B9\"/>") + rows(12, 2)),
            Reach::seams, true},
        SeamCase{"SpansAndDimension",
                 test::worksheet(row("1", cell("A1", "a"), " spans=\"1:5\"") + rows(2, 2) +
                                     row("4", cell("B4", "b"), " spans=\"2:7\""),
                                 "<dimension ref=\"A1:F4\"/>")},
        SeamCase{"DimensionWithinTheRows",
                 test::worksheet(rows(1, 2) + "<dimension ref=\"A1:H9\"/>" + rows(3, 2))},
        SeamCase{"TrailingColumnsFixedByTheFirstRecord",
                 test::worksheet(row("1", cell("A1", "a") + "<c r=\"D1\"/>") + rows(2, 3, 6)),
                 Reach::seams, false, true},
        SeamCase{"TrailingColumnsWithoutARecordInTheFirstChunk",
                 test::worksheet(row("1", "") + rows(2, 3, 6) + row("5", cell("A5", "a"))),
                 Reach::head, false, true},
        SeamCase{
            "InlineAndTypedStrings",
            test::worksheet(
                row("1", "<c r=\"A1\" t=\"inlineStr\"><is><t>in, line</t></is></c>") +
                row("2",
                    "<c r=\"A2\" t=\"str\"><v>q\"uote</v></c><c r=\"B2\" t=\"b\"><v>1</v></c>") +
                row("3",
                    "<c r=\"A3\" "
                    "t=\"inlineStr\"><is><r><t>one</t></r><r><t>two</t></r></is></c>"))},
        SeamCase{"PrettyPrintedRows",
                 test::worksheet("\n  " + row("1", "\n    " + cell("A1", "a") + "\n  ") + "\n  " +
                                 row("2", cell("A2", "b")) + "\n")},
        SeamCase{"CellBeyondColumnXfdMidway",
                 test::worksheet(rows(1, 3) + row("4", cell("XFE4", "x")) + rows(5, 2))},
        SeamCase{"RowNumberOutOfRangeMidway",
                 test::worksheet(rows(1, 3) + row("2000000", cell("A2000000", "x")) + rows(5, 2))},
        SeamCase{"FailureAfterAGapJoin",
                 test::worksheet(rows(1, 2) + row("x", cell("Ax", "x")) +
                                 row("7", cell("A7", "a") + cell("XFE7", "x")))},
        SeamCase{"MalformedRowMidway",
                 test::worksheet(rows(1, 3) + "<row r=\"4\"><c r=\"A4\"><v>1</v></x></row>" +
                                 rows(5, 2))},
        SeamCase{"UnclosedAfterARowEnd", "<worksheet><sheetData>" + rows(1, 3)},
        SeamCase{"JunkAfterTheRoot", test::worksheet(rows(1, 3)) + "<row r=\"9\"></row>"},
        SeamCase{
            "CommentAndCdataBetweenAndWithinRows",
            test::worksheet(rows(1, 2) + "<!-- </row> -->" + rows(3, 2) +
                            row("5", cell("A5", "1<![CDATA[</row>]]>2")) +
                            row("6", "<c r=\"A6\"><v>3<!-- </row> -->4</v></c>") + rows(7, 2))},
        SeamCase{"ProcessingInstructionMidway",
                 test::worksheet(rows(1, 2) + "<?pi </row>?>" + rows(3, 2))},
        SeamCase{"NestedRowEndsNotARow",
                 test::worksheet(rows(1, 2) +
                                 "<row r=\"3\"><row r=\"4\"><c r=\"A4\"><v>in</v></c></row>" +
                                 cell("B3", "out") + "</row>" + rows(5, 2))},
        SeamCase{"PrefixedRowsCutNowhere",
                 "<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1"
                 "</x:v></x:c></x:row><x:row r=\"2\"><x:c r=\"A2\"><x:v>2</x:v></x:c></x:row>"
                 "</x:sheetData></x:worksheet>",
                 Reach::none},
        SeamCase{
            "DoctypeBeforeTheRoot",
            "<!DOCTYPE worksheet><worksheet><sheetData>" + rows(1, 3) + "</sheetData></worksheet>",
            Reach::none},
        SeamCase{"MergedRangesWithinRows",
                 test::worksheet(rows(1, 4), "",
                                 "<mergeCells><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"B3:C3\"/>"
                                 "</mergeCells>"),
                 Reach::seams, false, false, true},
        // No seam falls between rows 2 and 3, which a range spans.
        SeamCase{"NoSeamWithinARangeOfRows", test::worksheet(rows(1, 4), "", kMerge), Reach::seams,
                 false, false, true},
        // Row 3 comes after row 5, in a chunk apart from its anchor in row 2: that chunk
        // cannot fill it, and one thread goes on from there knowing the anchor texts the
        // chunks before it met.
        SeamCase{"RangeAcrossChunksOutOfOrder",
                 test::worksheet(rows(1, 1) + row("2", cell("A2", "anchor")) + rows(5, 1) +
                                     row("3", cell("A3", "a") + cell("B3", "b")) + rows(6, 2),
                                 "", kMerge),
                 Reach::seams, false, false, true},
        SeamCase{"CoveredCellBeforeItsAnchor",
                 test::worksheet(row("3", cell("A3", "below")) + row("2", cell("A2", "anchor")) +
                                     rows(4, 2),
                                 "", kMerge),
                 Reach::none, false, false, true},
        SeamCase{"Hyperlinks", test::worksheet(rows(1, 4), "", kLinks), Reach::seams, false, false,
                 false, true},
        SeamCase{"MergedCellsHyperlinksAndEscape",
                 test::worksheet(rows(1, 3) + row("4", cell("A4", "a&#10;b")), "", kLinks + kMerge),
                 Reach::seams, false, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Chunks of many rows each: seams fall within long runs of plain cells as well.
TEST(ChunkSeams, LongerChunksJoinAsWell) {
  std::string part = test::worksheet(rows(1, 200, 8) + row("300", cell("A300", "end")));
  test::SheetTables tables;
  SheetOptions options;
  test::ChunkOutcomes outcomes = test::chunkOutcomes(tables, part, options, 64 << 20, 700);
  EXPECT_EQ(outcomes.seamed, outcomes.whole);
  EXPECT_GT(outcomes.chunks, 4u);
}

// A few bytes of XML may stand for megabytes of CSV, which a chunk would hold until its
// turn: a chunk of more than a few megabytes is given up, and one thread writes it and
// the rows after it as they end.
TEST(ChunkSeams, ChunksOfLongTextsGoToOneThread) {
  test::SheetTables tables;
  tables.strings.add(std::string(std::size_t{3} << 20, 'x'));
  auto heavy = [](int r) {
    std::string cells, number = std::to_string(r);
    for (char column : std::string("ABCD"))
      cells += "<c r=\"" + std::string(1, column) + number + "\" t=\"s\"><v>0</v></c>";
    return row(number, cells);  // 12 MiB of CSV
  };
  struct Case {
    std::string rows;
    std::size_t joined;
  };
  for (const Case& c :
       {Case{heavy(1) + heavy(2), 0}, Case{rows(1, 5) + heavy(6) + rows(7, 3), 5}}) {
    test::ChunkOutcomes outcomes =
        test::chunkOutcomes(tables, test::worksheet(c.rows), SheetOptions{}, 64 << 20);
    EXPECT_EQ(outcomes.seamed, outcomes.whole);
    EXPECT_GT(outcomes.whole.size(), std::size_t{12} << 20);
    EXPECT_EQ(outcomes.chunks, c.joined);
  }
}

// A chunk that fails after records it still holds: the records before the failure go out
// whole, even when writing them takes the chunk past its bound and it is given up.
TEST(ChunkSeams, AFailingChunkKeepsEveryRecordBeforeItsFailure) {
  test::SheetTables tables;
  tables.strings.add(std::string(std::size_t{64} << 10, 'x'));
  for (int heavyRows : {120, 130}) {  // the chunk's CSV short of its bound, or past it
    std::string body = rows(1, 3000, 1);
    for (int r = 3001; r <= 3000 + heavyRows; ++r)
      body += row(std::to_string(r), "<c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c>");
    body += row("2000000", cell("A2000000", "1"));
    test::ChunkOutcomes outcomes =
        test::chunkOutcomes(tables, test::worksheet(body), SheetOptions{}, 64 << 20, 100000);
    EXPECT_EQ(outcomes.seamed.size(), outcomes.whole.size()) << heavyRows;
    EXPECT_TRUE(outcomes.seamed == outcomes.whole) << heavyRows;
    EXPECT_NE(outcomes.whole.find("row number 2000000 is out of range"), std::string::npos);
    EXPECT_GT(outcomes.chunks, 0u);
  }
}

}  // namespace
}  // namespace gridwain
