// How the converter finds a sheet's part: relationship target, numbered names, and the
// last worksheet of the content types; and where the sheet's own relationships are read.
#include <gtest/gtest.h>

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

// A worksheet part to put in the package. Giving each member a different text lets the converted
// CSV tell which part was read.
struct Member {
  // The member's path exactly as stored in the archive: no leading slash, and any dots kept, as in
  // xl/../docProps/app.xml.
  std::string name;
  std::string shows;  // the text of the part's only cell
};

// One package layout and the result of converting one of its sheets. The cases are filled by
// position, so a new field belongs at the end with a default; placed earlier, it would shift the
// values of the cases below.
struct Case {
  const char* name;
  // Put as they are inside the workbook part; an element without r:id leaves the sheet with no
  // relationship to follow.
  std::string sheet_elements;
  std::string relationship_elements;
  // Part names with a leading slash, unlike Member::name. Their order matters, because the last
  // one listed is the fallback for the first sheet.
  std::vector<std::string> worksheet_overrides;
  std::vector<Member> members;
  // Counted from 1, as in the message "Sheet 1 not found".
  int sheet;
  std::string expected;  // the CSV, or the message of SheetNotFoundException
  // Selects which meaning `expected` has; cases that convert leave it out.
  bool not_found = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, a failing case would be shown as a dump of the struct's bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Declares the workbook, its relationships part and the given worksheets. Part names go in
// unescaped, so they must hold no characters special to XML.
std::string contentTypes(const std::vector<std::string>& worksheet_overrides) {
  std::string body =
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/_rels/workbook.xml.rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
  // Keeps the caller's order: {"/xl/a.xml", "/xl/b.xml"} makes b.xml the last worksheet listed.
  for (const std::string& part : worksheet_overrides)
    body +=
        R"(<Override PartName=")" + part +
        R"(" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
  return R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)" + body +
         "</Types>";
}

// Builds the archive of a case. The declared worksheets and the stored members come from separate
// lists, so a case can store a part that is not declared, or declare one that is not stored, such
// as /xl/gone.xml.
XlsxBuilder package(const Case& c) {
  XlsxBuilder b;
  b.add("[Content_Types].xml", contentTypes(c.worksheet_overrides));
  b.add("xl/workbook.xml", workbookPart(c.sheet_elements));
  b.add("xl/_rels/workbook.xml.rels", relationshipsPart(c.relationship_elements));
  // Each part gets a single cell in row 1, so a member that shows "one" converts to "one\n".
  for (const Member& m : c.members)
    b.add(m.name, worksheet(stringRow(1, {m.shows})));
  return b;
}

// Carries no state of its own; each case builds its package in its own temporary directory.
class SheetResolutionCases : public ::testing::TestWithParam<Case> {};

// Converts the chosen sheet and compares either the CSV or the text of the exception, as
// `not_found` says.
TEST_P(SheetResolutionCases, ConvertsTheResolvedPart) {
  const Case& c = GetParam();
  test::TempDir dir;
  std::string book = package(c).write(dir.file("book.xlsx"));
  if (c.not_found) {
    try {
      test::convertToString(book, {}, c.sheet);
      // Reached only if the conversion returned. Without this line, a sheet found by mistake would
      // let the case pass.
      FAIL() << "no failure";
    } catch (const SheetNotFoundException& e) {
      // The whole message is compared, so it must hold the sheet number and nothing more.
      EXPECT_STREQ(e.what(), c.expected.c_str());
    }
  } else {
    EXPECT_EQ(test::convertToString(book, {}, c.sheet), c.expected);
  }
}

// The id is the one relationship() writes, which joins the sheet to its target. A case breaks that
// link by supplying another id, such as rId9.
const std::string kOneSheet = R"(<sheet name="S" r:id="rId1"/>)";
// The second sheet needs a relationship with Id rId2, which relationship() does not write; the
// case that uses it adds its own.
const std::string kTwoSheets = R"(<sheet name="S" r:id="rId1"/><sheet name="T" r:id="rId2"/>)";
// The type is deliberately not a worksheet type: cases that use it still convert, which shows that
// the sheet is matched by Id alone.
std::string relationship(const std::string& target) {
  return R"(<Relationship Id="rId1" Type="anything" Target=")" + target + R"("/>)";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SheetResolutionCases,
    ::testing::Values(
        Case{"TargetRelativeToXl",
             kOneSheet,
             relationship("worksheets/sheet1.xml"),
             {},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "one\n"},
        Case{"TargetAbsolute",
             kOneSheet,
             relationship("/xl/worksheets/sheet1.xml"),
             {},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "one\n"},
        Case{"TargetFromTheRoot",
             kOneSheet,
             relationship("xl/worksheets/sheet1.xml"),
             {},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "one\n"},
        Case{"TargetBeatsNumberedName",
             kOneSheet,
             relationship("data/first.xml"),
             {},
             {{"xl/worksheets/sheet1.xml", "numbered"}, {"xl/data/first.xml", "related"}},
             1,
             "related\n"},
        Case{"TargetOfAnyTypeIsConverted",
             kOneSheet,
             relationship("../docProps/app.xml"),
             {},
             {{"xl/worksheets/sheet1.xml", "numbered"}, {"xl/../docProps/app.xml", "odd"}},
             1,
             "odd\n"},
        Case{"MissingTargetPartDoesNotFallBack",
             kOneSheet,
             relationship("worksheets/missing.xml"),
             {"/xl/worksheets/sheet1.xml"},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "Sheet 1 not found",
             true},
        Case{"UnknownRelationIdFallsBack",
             kOneSheet,
             R"(<Relationship Id="rId9" Target="x.xml"/>)",
             {},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "one\n"},
        Case{"EmptyTargetFallsBack",
             kOneSheet,
             relationship(""),
             {},
             {{"xl/worksheets/sheet1.xml", "one"}},
             1,
             "one\n"},
        Case{"NoRelationIdFallsBackToWorksheetN",
             R"(<sheet name="S"/>)",
             relationship("worksheets/sheet1.xml"),
             {},
             {{"xl/worksheets/worksheet1.xml", "w"}},
             1,
             "w\n"},
        Case{"SheetNBeforeWorksheetN",
             R"(<sheet name="S"/>)",
             "",
             {},
             {{"xl/worksheets/worksheet1.xml", "w"}, {"xl/worksheets/sheet1.xml", "s"}},
             1,
             "s\n"},
        Case{"FirstSheetFallsBackToLastWorksheetListed",
             R"(<sheet name="S"/><sheet name="T"/>)",
             "",
             {"/xl/a.xml", "/xl/b.xml"},
             {{"xl/a.xml", "a"}, {"xl/b.xml", "b"}},
             1,
             "b\n"},
        Case{"SecondSheetHasNoSuchFallback",
             R"(<sheet name="S"/><sheet name="T"/>)",
             "",
             {"/xl/a.xml", "/xl/b.xml"},
             {{"xl/a.xml", "a"}, {"xl/b.xml", "b"}},
             2,
             "Sheet 2 not found",
             true},
        Case{"LastWorksheetListedMustExist",
             R"(<sheet name="S"/>)",
             "",
             {"/xl/gone.xml"},
             {},
             1,
             "Sheet 1 not found",
             true},
        Case{"SecondSheetByItsOwnRelationship",
             kTwoSheets,
             relationship("worksheets/sheet1.xml") +
                 R"(<Relationship Id="rId2" Target="worksheets/sheet9.xml"/>)",
             {},
             {{"xl/worksheets/sheet1.xml", "one"}, {"xl/worksheets/sheet9.xml", "nine"}},
             2,
             "nine\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetResolution, WorkbookRelationshipsComeOnlyFromANameHoldingBook) {
  // The workbook is /xl/main.xml, so its relationships part /xl/_rels/main.xml.rels is
  // never read: the sheet is found by its numbered name, not by the relationship.
  XlsxBuilder b;
  // Only the content types say that the workbook is main.xml, so the converter has to read them to
  // find it.
  b.add(
      "[Content_Types].xml",
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/main.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)");
  b.add("xl/main.xml", workbookPart(R"(<sheet name="S" r:id="rId1"/>)"));
  // A valid relationship under the renamed workbook's own relationships name. If it were followed,
  // the output would be "related".
  b.add("xl/_rels/main.xml.rels", relationshipsPart(relationship("worksheets/related.xml")));
  b.add("xl/worksheets/related.xml", worksheet(stringRow(1, {"related"})));
  // Stored beside related.xml so that both ways of finding the sheet would succeed, and the text
  // shows which was taken.
  b.add("xl/worksheets/sheet1.xml", worksheet(stringRow(1, {"numbered"})));
  test::TempDir dir;
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), "numbered\n");
}

TEST(SheetResolution, SheetRelationshipsReadBesideTheResolvedName) {
  // The member is stored in capitals; its relationships part is looked up from the name
  // the resolution used, /xl/worksheets/sheet1.xml.
  XlsxBuilder b = XlsxBuilder::minimal({});
  // Drops the r:id from the sheet, so the part is found by its numbered name and not through the
  // workbook's relationships.
  b.replace("xl/workbook.xml", workbookPart(R"(<sheet name="S"/>)"));
  // Found although the search asks for lower case, so member names match without regard to case.
  // The hyperlink holds only an id; its address must come from the sheet's relationships.
  b.add("XL/WORKSHEETS/SHEET1.XML",
        worksheet(stringRow(1, {"linked"}), "",
                  R"(<hyperlinks><hyperlink ref="A1" r:id="rIdLink"/></hyperlinks>)"));
  // In lower case, unlike the sheet it belongs to. Its Id must equal the hyperlink's r:id, or the
  // cell has no target to show.
  b.add("xl/worksheets/_rels/sheet1.xml.rels",
        relationshipsPart(R"(<Relationship Id="rIdLink" Target="http://x/"/>)"));
  test::TempDir dir;
  ConverterOptions options;
  // The link in the expected output depends on this option, and so does the proof that the
  // relationships part was read.
  options.hyperlinks = true;
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx")), options),
            "<a href='http://x/'>linked</a>\n");
}

}  // namespace
}  // namespace gridwain
