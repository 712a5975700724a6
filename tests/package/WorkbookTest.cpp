/*
 * Checks what Workbook takes from a workbook part: the date system flag and the numbered list of
 * sheets. Both tables go through parsed(), which reads the XML into a fresh Workbook; one then
 * looks at date1904, and the other flattens the sheets into comparable entries. The sheet cases
 * fix how namespaces decide which elements match and how sheets are numbered. The closing tests
 * cover lookup by number where the numbering has gaps, and a part that is not well-formed.
 */
#include "package/Workbook.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::workbookPart;

Workbook parsed(const std::string& xml) {
  Workbook workbook;
  workbook.parse(textSource(xml));
  return workbook;
}

// A case supplies only the properties element, which workbookPart places in an otherwise complete
// part without sheets.
struct DateCase {
  const char* name;
  std::string properties;  // the workbookPr element, or nothing
  bool date1904;
};

void PrintTo(const DateCase& c, std::ostream* os) {
  *os << c.name;
}

class Date1904Cases : public ::testing::TestWithParam<DateCase> {};

TEST_P(Date1904Cases, ReadsTheFlag) {
  EXPECT_EQ(parsed(workbookPart("", GetParam().properties)).date1904, GetParam().date1904);
}

// Only "0" and "false" switch the flag off, after surrounding space is trimmed and capitals are
// ignored, so an empty value and "yes" both mean true. The tab is written as &#9; because XML
// turns a literal tab in an attribute into a space, and the case would then not test a tab. In the
// last case the first element has no flag, and the second must not supply one.
INSTANTIATE_TEST_SUITE_P(
    Values, Date1904Cases,
    ::testing::Values(DateCase{"One", R"(<workbookPr date1904="1"/>)", true},
                      DateCase{"True", R"(<workbookPr date1904="true"/>)", true},
                      DateCase{"Empty", R"(<workbookPr date1904=""/>)", true},
                      DateCase{"Other", R"(<workbookPr date1904="yes"/>)", true},
                      DateCase{"Zero", R"(<workbookPr date1904="0"/>)", false},
                      DateCase{"FalseInCapitals", R"(<workbookPr date1904="FALSE"/>)", false},
                      DateCase{"FalseWithSpaces", R"(<workbookPr date1904=" false "/>)", false},
                      DateCase{"ZeroWithTab", "<workbookPr date1904=\"&#9;0\"/>", false},
                      DateCase{"NoAttribute", R"(<workbookPr defaultThemeVersion="1"/>)", false},
                      DateCase{"NoElement", "", false},
                      DateCase{"OnlyTheFirstElement", R"(<workbookPr/><workbookPr date1904="1"/>)",
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// The defaulted comparison covers all four fields, so whole lists can be checked with one
// EXPECT_EQ.
struct Entry {
  std::string name;
  std::optional<std::string> relation_id;
  int index;
  std::optional<std::string> state;
  bool operator==(const Entry&) const = default;
};

// Absent values print as <absent>, which sets them apart from empty strings in a failure message.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.name << ", " << e.relation_id.value_or("<absent>") << ", " << e.index << ", "
      << e.state.value_or("<absent>") << "}";
}

std::vector<Entry> entries(const Workbook& workbook) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
    SheetEntry s = workbook.sheet(i);
    // The id is the sheet's position and not its sheetId attribute: sheet A in the first case has
    // sheetId 7 but must report 1 for both.
    EXPECT_EQ(s.id, s.index);
    out.push_back({s.name, s.relationId, s.index, s.state});
  }
  return out;
}

struct SheetsCase {
  const char* name;
  std::string xml;
  std::vector<Entry> expected;
};

void PrintTo(const SheetsCase& c, std::ostream* os) {
  *os << c.name;
}

class SheetListCases : public ::testing::TestWithParam<SheetsCase> {};

TEST_P(SheetListCases, ListsSheetsInOrder) {
  EXPECT_EQ(entries(parsed(GetParam().xml)), GetParam().expected);
}

constexpr const char* kStrictNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// The integer in each expected entry is the sheet's number, counted from 1 over the matching sheet
// elements. A sheet without a name is left out of the list but keeps its number, so "Second" is
// number 2. An element that does not match takes no number, so without a namespace on the root
// x:sheet is passed over and C follows A as number 2. A relation id counts only when written r:id,
// whatever namespace another prefix is bound to.
INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetListCases,
    ::testing::Values(
        SheetsCase{
            "NameIdAndState",
            workbookPart(
                R"(<sheet name="A" sheetId="7" r:id="rId3"/><sheet name="B" r:id="rId1" state="hidden"/>)"),
            {{"A", "rId3", 1, std::nullopt}, {"B", "rId1", 2, "hidden"}}},
        SheetsCase{"SheetWithoutNameUsesUpItsNumber",
                   workbookPart(R"(<sheet r:id="rId1"/><sheet name="Second" r:id="rId2"/>)"),
                   {{"Second", "rId2", 2, std::nullopt}}},
        SheetsCase{
            "RelationIdOnlyUnderPrefixR",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
            R"(<sheet name="A" rel:id="rId1"/><sheet name="B" id="rId2"/></sheets></workbook>)",
            {{"A", std::nullopt, 1, std::nullopt}, {"B", std::nullopt, 2, std::nullopt}}},
        SheetsCase{
            "NoSheetsElement",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><bookViews/></workbook>)",
            {}},
        SheetsCase{"StrictNamespaceRoot",
                   std::string("<workbook xmlns=\"") + kStrictNs +
                       "\" xmlns:r=\"urn:r\"><sheets><sheet name=\"S\" r:id=\"x\"/>" +
                       "</sheets></workbook>",
                   {{"S", "x", 1, std::nullopt}}},
        SheetsCase{"SheetsInAnotherNamespaceNotFound",
                   std::string("<workbook xmlns=\"") + kStrictNs +
                       "\"><o:sheets xmlns:o=\"urn:o\"><o:sheet name=\"S\"/>" +
                       "</o:sheets></workbook>",
                   {}},
        SheetsCase{
            "RootWithoutNamespaceMatchesExactNames",
            R"(<workbook><sheets><sheet name="A"/><x:sheet xmlns:x="urn:x" name="B"/><sheet name="C"/></sheets></workbook>)",
            {{"A", std::nullopt, 1, std::nullopt}, {"C", std::nullopt, 2, std::nullopt}}},
        SheetsCase{
            "OnlyTheFirstSheetsElement",
            R"(<workbook><sheets><sheet name="A"/></sheets><sheets><sheet name="B"/></sheets></workbook>)",
            {{"A", std::nullopt, 1, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The four elements take the numbers 1 to 4, but the nameless second one is not listed. C
// therefore has number 3 while it is the second entry of the list, so a lookup that used the
// number as a position would return the wrong sheet.
TEST(Workbook, FindsASheetByItsNumberPastUsedUpNumbers) {
  Workbook workbook =
      parsed(workbookPart(R"(<sheet name="A"/><sheet/><sheet name="C"/><sheet name="D"/>)"));
  // Numbers start at 1, so 0 finds nothing; 2 belongs to the nameless sheet and 5 lies past the
  // last.
  for (int index : {0, 2, 5})
    EXPECT_FALSE(workbook.sheetByIndex(index)) << index;
  for (auto [index, name] : {std::pair{1, "A"}, {3, "C"}, {4, "D"}}) {
    // An ASSERT, because the next line dereferences the result of the same lookup.
    ASSERT_TRUE(workbook.sheetByIndex(index)) << index;
    EXPECT_EQ(workbook.sheetByIndex(index)->name, name);
  }
}

// The sheets element is still open when the workbook closes, and the parse must report that
// instead of returning an empty list.
TEST(Workbook, MalformedPartFails) {
  Workbook workbook;
  EXPECT_THROW(workbook.parse(textSource("<workbook><sheets></workbook>")), XmlError);
}

}  // namespace
}  // namespace gridwain
