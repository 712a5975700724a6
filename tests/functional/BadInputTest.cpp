// Damaged packages end in an error kind or an other failure, never a crash, and output
// written before the failure stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fstream>
#include <sstream>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::readFile;
using test::stringRow;
using test::worksheet;
using test::XlsxBuilder;

const std::string kSpreadsheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Two sheets (A1 "a" and "b"), shared strings and styles.
XlsxBuilder fullPackage() {
  // The tests count on two sheets: sheet 2 is the one damaged, and sheet 1 supplies the earlier
  // output that must survive.
  XlsxBuilder b = XlsxBuilder::minimal({stringRow(1, {"a"}), stringRow(1, {"b"})});
  // Names the shared strings and styles parts added below, so that the package declares them.
  b.replace(
      "[Content_Types].xml",
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/_rels/workbook.xml.rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
      "</Types>");
  std::string items;
  for (int i = 0; i < 50; ++i)
    items += "<si><t>shared text number " + std::to_string(i) + "</t></si>";
  b.add("xl/sharedStrings.xml", "<sst xmlns=\"" + kSpreadsheetNs + "\">" + items + "</sst>");
  b.add("xl/styles.xml",
        "<styleSheet xmlns=\"" + kSpreadsheetNs +
            "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>");
  return b;
}

// Each entity repeats the one before it ten times. From the 10 characters of "a", "b" makes 100
// and "i" makes 1,000,000,000, so a reader that expanded the text would need about a gigabyte for
// one string.
const std::string kEntityBomb =
    R"(<?xml version="1.0"?><!DOCTYPE bomb [<!ENTITY a "aaaaaaaaaa">)"
    R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
    R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">)"
    R"(<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">)"
    R"(<!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;"><!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">)"
    R"(]><sst><si><t>&i;</t></si></sst>)";

// Two kinds of damage change a part's XML before it is packed; the other three patch the finished
// archive.
enum class Damage { corruptData, malformedXml, entityBomb, encrypted, unknownMethod };

struct Case {
  std::string name;
  std::string member;
  Damage damage;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The order matters: XML damage goes into the builder before write(), while the remaining kinds
// need the archive on disk. Returns the path it was given, so that the call can stand as an
// argument.
std::string damagedPackage(const Case& c, const std::string& path) {
  XlsxBuilder b = fullPackage();
  if (c.damage == Damage::malformedXml) {
    // In the sheet, row 1 is complete and row 2 closes its cell while the value is still open. The
    // "b" of row 1 can therefore be written before the parser fails.
    bool sheet = c.member == "xl/worksheets/sheet2.xml";
    // A sheet breaks after a complete row; the other parts lose their closing tag.
    b.replace(c.member, sheet ? worksheet(stringRow(1, {"b"}) +
                                          R"(<row r="2"><c r="A2" t="str"><v>x</c></row>)")
                              : "<root><open></root>");
  } else if (c.damage == Damage::entityBomb) {
    b.replace(c.member, kEntityBomb);
  }
  b.write(path);
  if (c.damage == Damage::corruptData) test::damageMemberData(path, c.member);
  if (c.damage == Damage::encrypted) test::setMemberHeader(path, c.member, 1);
  if (c.damage == Damage::unknownMethod) test::setMemberHeader(path, c.member, 0, 77);
  return path;
}

class DamagedPartCases : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedPartCases, EndsInAnOtherFailureKeepingEarlierOutput) {
  const Case& c = GetParam();
  test::TempDir dir;
  std::string path = damagedPackage(c, dir.file("book.xlsx"));
  std::ostringstream out;
  // The try covers opening as well as converting, so a case may fail at either step. An exception
  // of another type is not caught here and fails the test.
  try {
    Gridwain book(path);
    book.convert(out, 0);
    FAIL() << "no failure";
  } catch (const ZipError&) {
  } catch (const XmlError&) {
  }
  // Sheet 2 is reached only after sheet 1 and the second delimiter line have gone out. Damage to
  // the other parts must show before the first byte of output.
  if (c.member == "xl/worksheets/sheet2.xml") {
    std::string before = "-------- 1 - Sheet1\na\n-------- 2 - Sheet2\n";
    // Only the start is compared, because the amount of sheet 2 that gets out depends on the
    // damage. For malformed XML it is known exactly: row 1 and no more.
    EXPECT_EQ(out.str().substr(0, before.size()), before);
    if (c.damage == Damage::malformedXml) {
      EXPECT_EQ(out.str(), before + "b\n");
    }
  } else {
    EXPECT_EQ(out.str(), "");
  }
}

std::vector<Case> allCases() {
  const std::pair<const char*, std::string> members[] = {
      {"ContentTypes", "[Content_Types].xml"},
      {"SharedStrings", "xl/sharedStrings.xml"},
      {"Styles", "xl/styles.xml"},
      {"Workbook", "xl/workbook.xml"},
      {"Relationships", "xl/_rels/workbook.xml.rels"},
      {"Sheet", "xl/worksheets/sheet2.xml"}};
  const std::pair<const char*, Damage> damages[] = {{"CorruptData", Damage::corruptData},
                                                    {"MalformedXml", Damage::malformedXml},
                                                    {"EntityBomb", Damage::entityBomb},
                                                    {"Encrypted", Damage::encrypted},
                                                    {"UnknownMethod", Damage::unknownMethod}};
  std::vector<Case> cases;
  // Pairs each of the six parts with each of the five kinds of damage, 30 cases in all. Joined
  // labels such as "SheetCorruptData" are unique and purely alphanumeric, as googletest requires
  // of parameter names.
  for (const auto& [member_label, member] : members)
    for (const auto& [damage_label, damage] : damages)
      cases.push_back({std::string(member_label) + damage_label, member, damage});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Parts, DamagedPartCases, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

TEST(BadInput, TruncatedArchiveIsNotAnArchive) {
  test::TempDir dir;
  std::string whole = readFile(fullPackage().write(dir.file("whole.xlsx")));
  // A ZIP archive is found through the record at its end, so losing even the last byte must be
  // noticed. The four-byte file keeps only the opening signature, and the last one is empty.
  for (std::size_t length :
       {whole.size() - 1, whole.size() - 30, whole.size() / 2, std::size_t{4}, std::size_t{0}}) {
    std::string path = dir.file("cut" + std::to_string(length) + ".xlsx");
    std::ofstream(path, std::ios::binary) << whole.substr(0, length);
    EXPECT_THROW(Gridwain book(path), InvalidXlsxFileException) << "length " << length;
  }
}

TEST(BadInput, DamagedSheetToAFileLeavesTheOldFileAlone) {
  test::TempDir dir;
  std::string path =
      damagedPackage({"", "xl/worksheets/sheet2.xml", Damage::malformedXml}, dir.file("book.xlsx"));
  Gridwain book(path);
  std::string out = dir.file("out.csv");
  std::ofstream(out) << "earlier\n";
  try {
    // A sheet number other than 0 makes the path a single output file, not a directory.
    book.convert(out, 2);
    ADD_FAILURE() << "converted a malformed sheet";
  } catch (const XmlError& error) {
    // The exception carries the path of the output that was not written.
    EXPECT_EQ(error.context().unwritten, out);
  }
  EXPECT_EQ(readFile(out), "earlier\n");
  // Just the workbook and the old out.csv: a failed run must not leave a partial or temporary file
  // beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace gridwain
