#include <gtest/gtest.h>

#include "package/ContentTypes.h"

namespace gridwain {
namespace {

struct Case {
  const char* part;
  const char* relationships;
};

class RelationshipsPartNameCases : public ::testing::TestWithParam<Case> {};

TEST_P(RelationshipsPartNameCases, PutsRelsBesideThePart) {
  EXPECT_EQ(relationshipsPartName(GetParam().part), GetParam().relationships);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RelationshipsPartNameCases,
    ::testing::Values(
        Case{"/xl/workbook.xml", "/xl/_rels/workbook.xml.rels"},
        Case{"/xl/worksheets/sheet2.xml", "/xl/worksheets/_rels/sheet2.xml.rels"},
        Case{"workbook.xml", "/_rels/workbook.xml.rels"},     // no "/": empty dirname
        Case{"/workbook.xml", "/_rels/workbook.xml.rels"},    // nothing before the slash
        Case{"//workbook.xml", "//_rels/workbook.xml.rels"},  // a dirname of slashes only stays
        Case{"/xl//workbook.xml",
             "/xl/_rels/workbook.xml.rels"},  // trailing slashes of the dirname go
        Case{"/xl/", "/xl/_rels/.rels"},
        Case{"xl\\workbook.xml", "/_rels/xl\\workbook.xml.rels"}));  // only "/" separates

}  // namespace
}  // namespace gridwain
