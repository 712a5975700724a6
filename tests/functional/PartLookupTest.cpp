// Members are found by comparing lower-cased names, decoded as the ZIP format says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::relationshipsPart;
using test::stringRow;
using test::workbookPart;
using test::worksheet;
using test::XlsxBuilder;

// The lambda takes unsigned char because std::toupper is undefined for a negative argument other
// than EOF, which a signed char from 0x80 up would be.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

TEST(PartLookup, MembersStoredInCapitalsAreFound) {
  XlsxBuilder b = XlsxBuilder::minimal({stringRow(1, {"one"})});
  for (auto& member : b.members)
    member.name = upper(member.name);
  test::TempDir dir;
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), "one\n");
}

TEST(PartLookup, FirstOfTwoNamesDifferingInCaseWins) {
  for (bool capitals_first : {false, true}) {
    XlsxBuilder b = XlsxBuilder::minimal({});
    b.replace("xl/workbook.xml", workbookPart(R"(<sheet name="S"/>)"));
    std::string lower = worksheet(stringRow(1, {"lower"})),
                capitals = worksheet(stringRow(1, {"capitals"}));
    if (capitals_first) b.add("XL/Worksheets/Sheet1.xml", capitals);
    b.add("xl/worksheets/sheet1.xml", lower);
    if (!capitals_first) b.add("XL/Worksheets/Sheet1.xml", capitals);
    test::TempDir dir;
    EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))),
              capitals_first ? "capitals\n" : "lower\n");
  }
}

// Some producers store member names with a leading "/" or backslash separators: such a
// member is found, but only when no member matches the usual way.
TEST(PartLookup, UnusualMemberNamesAreFoundWhenNothingElseMatches) {
  struct Case {
    const char* stored;
    bool usual_too;  // a member of the usual name exists as well
    const char* out;
  };
  const Case cases[] = {
      {"/xl/worksheets/sheet1.xml", false, "unusual\n"},
      {"xl\\worksheets\\sheet1.xml", false, "unusual\n"},
      {"/XL\\Worksheets\\Sheet1.xml", false, "unusual\n"},
      {"/xl/worksheets/sheet1.xml", true, "usual\n"},
      {"xl\\worksheets\\sheet1.xml", true, "usual\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    XlsxBuilder b = XlsxBuilder::minimal({""});
    b.remove("xl/worksheets/sheet1.xml");
    b.add(c.stored, worksheet(stringRow(1, {"unusual"})));
    if (c.usual_too) b.add("xl/worksheets/sheet1.xml", worksheet(stringRow(1, {"usual"})));
    test::TempDir dir;
    EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), c.out);
  }
}

// A whole workbook stored with backslashes converts, its workbook-wide parts included.
TEST(PartLookup, AWorkbookStoredWithBackslashesConverts) {
  XlsxBuilder b = XlsxBuilder::withSheets({{"Data", stringRow(1, {"x", "y"})}});
  for (auto& member : b.members)
    if (member.name != "[Content_Types].xml")
      std::replace(member.name.begin(), member.name.end(), '/', '\\');
  test::TempDir dir;
  std::string book = b.write(dir.file("book.xlsx"));
  EXPECT_EQ(test::convertToString(book), "x,y\n");
  EXPECT_EQ(Gridwain(book).sheets().size(), 1u);
}

// The relationship names the sheet part in UTF-8; the member's name bytes are stored
// with or without the UTF-8 flag.
struct NameCase {
  const char* name;
  // Relative to xl/, so "plain.xml" here stands for the member "xl/plain.xml".
  std::string target;
  std::string member_bytes;
  bool utf8_flag;
  bool found;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class MemberNameEncodingCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(MemberNameEncodingCases, DecodesNamesStrictly) {
  const NameCase& c = GetParam();
  XlsxBuilder b = XlsxBuilder::minimal({});
  b.replace("xl/workbook.xml", workbookPart(R"(<sheet name="S" r:id="rId1"/>)"));
  b.replace("xl/_rels/workbook.xml.rels",
            relationshipsPart(R"(<Relationship Id="rId1" Target=")" + c.target + R"("/>)"));
  std::string part = worksheet(stringRow(1, {"found"}));
  if (c.utf8_flag)
    b.add(c.member_bytes, part);
  else
    b.addCp437(c.member_bytes, part);
  test::TempDir dir;
  std::string book = b.write(dir.file("book.xlsx"));
  if (c.found)
    EXPECT_EQ(test::convertToString(book), "found\n");
  else
    EXPECT_THROW(test::convertToString(book), SheetNotFoundException);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MemberNameEncodingCases,
    ::testing::Values(
        // "é" is C3 A9 in UTF-8 and 82 in code page 437.
        NameCase{"Utf8FlagSet", "d\xc3\xa9j\xc3\xa0.xml", "xl/d\xc3\xa9j\xc3\xa0.xml", true, true},
        NameCase{"Utf8BytesWithoutFlagAreCodePage437", "d\xc3\xa9j\xc3\xa0.xml",
                 "xl/d\xc3\xa9j\xc3\xa0.xml", false, false},
        NameCase{"CodePage437WithoutFlag", "caf\xc3\xa9.xml", "xl/caf\x82.xml", false, true},
        NameCase{"AsciiWithoutFlag", "plain.xml", "xl/plain.xml", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gridwain
