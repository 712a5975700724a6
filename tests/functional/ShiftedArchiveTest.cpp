#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

// A package behind a stub (as in self-extracting archives or container files) or followed by
// junk still opens: its directory record tells where it lies. Behind another whole package
// it is the one opened, as other ZIP readers open it, never the package in front.
TEST(ShiftedArchive, OpensBehindAPrefixAndBeforeTrailingBytes) {
  test::TempDir dir;
  auto package = [&](const std::string& text) {
    return test::readFile(test::XlsxBuilder::minimal(
                              {R"(<row r="1"><c r="A1" t="str"><v>)" + text + "</v></c></row>"})
                              .write(dir.file(text + ".xlsx")));
  };
  std::string archive = package("inside");
  struct Case {
    std::string prefix, suffix;
  };
  for (const Case& c : {Case{std::string(1000, 'x'), ""}, Case{"", std::string(500, '\0')},
                        Case{"MZ stub", "trailing junk"}, Case{package("in front"), ""}}) {
    std::string bytes = c.prefix + archive + c.suffix;
    std::string path = dir.file("shifted.xlsx");
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(test::convertToString(path), "inside\n");

    std::istringstream stream(bytes);
    Gridwain book(stream);
    std::ostringstream out;
    book.convert(out);
    EXPECT_EQ(out.str(), "inside\n");
  }
}

TEST(ShiftedArchive, ATruncatedArchiveStaysInvalid) {
  test::TempDir dir;
  std::string archive =
      test::readFile(test::XlsxBuilder::minimal({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"})
                         .write(dir.file("a.xlsx")));
  std::string path = dir.file("cut.xlsx");
  std::ofstream(path, std::ios::binary) << archive.substr(0, archive.size() - 30);
  EXPECT_THROW(Gridwain{path}, InvalidXlsxFileException);
}

}  // namespace
}  // namespace gridwain
