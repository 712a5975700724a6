/*
 * Feeds small content-types parts to ContentTypes and checks which part names it records for the
 * workbook, styles, worksheet, shared strings and relationships. The string helpers build the XML
 * of a case, parsed() runs a fresh reader over it, and the parameterized test compares the result
 * with the case's expectations. The table fixes how elements are matched, which of several entries
 * wins, and which names are filled in when a part says nothing. Two separate tests cover the state
 * before a parse and a part that is not well-formed.
 */
#include "package/ContentTypes.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"

namespace gridwain {
namespace {

constexpr const char* kNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const std::string kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const std::string kStylesType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const std::string kSheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const std::string kStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const std::string kRelsType = "application/vnd.openxmlformats-package.relationships+xml";

// The prefix has to bring its own colon: "x:" gives <x:Override .../>. Nothing is escaped, so part
// and type must already be fit for an attribute value.
std::string override_(const std::string& part, const std::string& type,
                      const std::string& prefix = "") {
  return "<" + prefix + "Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
}

std::string types(const std::string& body) {
  return std::string("<Types xmlns=\"") + kNs + "\">" + body + "</Types>";
}

// No applyDefaults call follows the parse here, so the default names that the cases expect must
// come from parse itself. The entries are returned by value because the reader ends with this
// function.
ContentTypes::Types parsed(const std::string& xml) {
  ContentTypes reader;
  reader.parse(textSource(xml));
  return reader.types;
}

using Names = std::vector<std::string>;

// In the optional fields nullopt means that the entry must stay absent. Relationships are a plain
// list because the test expects them to be present after every parse, if only as the one name
// derived from the workbook.
struct Case {
  const char* name;
  std::string xml;
  std::optional<std::string> workbook;
  std::optional<std::string> styles;
  std::optional<std::string> worksheet;
  std::optional<std::string> shared_strings;
  Names relationships;
};

// GoogleTest picks this up by overload and names the case in its messages instead of dumping the
// fields.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ContentTypesCases : public ::testing::TestWithParam<Case> {};

TEST_P(ContentTypesCases, FillsTheFiveEntries) {
  const Case& c = GetParam();
  ContentTypes::Types t = parsed(c.xml);
  EXPECT_EQ(t.workbook, c.workbook);
  EXPECT_EQ(t.styles, c.styles);
  EXPECT_EQ(t.worksheet, c.worksheet);
  EXPECT_EQ(t.sharedStrings, c.shared_strings);
  // The list is dereferenced on the next line, so an absent one must stop the test here.
  ASSERT_TRUE(t.relationships.has_value());
  EXPECT_EQ(*t.relationships, c.relationships);
}

// With no workbook override the expected name is /xl/workbook.xml, and the relationships name
// follows the workbook finally chosen: in LastOfEachSingleEntryWins /b.xml replaces /a.xml, which
// gives /_rels/b.xml.rels. Explicit relationships overrides replace that derived name and are
// compared in document order. In ContentTypeComparedExactly three near misses, capitals, a
// trailing space and a Default element instead of an Override, must all leave the defaults in
// place.
INSTANTIATE_TEST_SUITE_P(
    Overrides, ContentTypesCases,
    ::testing::Values(
        Case{"AllKinds",
             types(override_("/xl/book.xml", kWorkbookType) + override_("/xl/s.xml", kStylesType) +
                   override_("/xl/w/1.xml", kSheetType) + override_("/xl/ss.xml", kStringsType) +
                   override_("/_rels/.rels", kRelsType) +
                   override_("/xl/_rels/book.xml.rels", kRelsType)),
             "/xl/book.xml", "/xl/s.xml", "/xl/w/1.xml", "/xl/ss.xml",
             Names{"/_rels/.rels", "/xl/_rels/book.xml.rels"}},
        Case{"RootWithoutNamespaceMatchesExactNames",
             "<Types xmlns:x=\"urn:x\">" + override_("/a.xml", kStylesType) +
                 override_("/b.xml", kStylesType, "x:") + "</Types>",
             "/xl/workbook.xml", "/a.xml", std::nullopt, std::nullopt,
             Names{"/xl/_rels/workbook.xml.rels"}},
        Case{"PrefixedRootMatchesByNamespace",
             std::string("<ct:Types xmlns:ct=\"") + kNs + "\">" +
                 override_("/a.xml", kStylesType, "ct:") + "</ct:Types>",
             "/xl/workbook.xml", "/a.xml", std::nullopt, std::nullopt,
             Names{"/xl/_rels/workbook.xml.rels"}},
        Case{
            "OverrideInAnotherNamespaceIgnored",
            types("<o:Override xmlns:o=\"urn:other\" PartName=\"/a.xml\" ContentType=\"" +
                  kStylesType + "\"/>" + "<Override xmlns=\"\" PartName=\"/b.xml\" ContentType=\"" +
                  kStylesType + "\"/>"),
            "/xl/workbook.xml", std::nullopt, std::nullopt, std::nullopt,
            Names{"/xl/_rels/workbook.xml.rels"}},
        Case{"NestedOverrideCounts",
             types("<Group>" + override_("/deep.xml", kStringsType) + "</Group>"),
             "/xl/workbook.xml", std::nullopt, std::nullopt, "/deep.xml",
             Names{"/xl/_rels/workbook.xml.rels"}},
        Case{"MissingAttributesIgnored",
             types("<Override PartName=\"/no-type.xml\"/><Override ContentType=\"" + kStylesType +
                   "\"/>" + override_("/s.xml", kStylesType)),
             "/xl/workbook.xml", "/s.xml", std::nullopt, std::nullopt,
             Names{"/xl/_rels/workbook.xml.rels"}},
        Case{"LastOfEachSingleEntryWins",
             types(override_("/w1.xml", kSheetType) + override_("/w2.xml", kSheetType) +
                   override_("/a.xml", kWorkbookType) + override_("/b.xml", kWorkbookType)),
             "/b.xml", std::nullopt, "/w2.xml", std::nullopt, Names{"/_rels/b.xml.rels"}},
        Case{"ContentTypeComparedExactly",
             types(override_(
                       "/x.xml",
                       "application/VND.openxmlformats-officedocument.spreadsheetml.styles+xml") +
                   override_("/y.xml", kStylesType + " ") +
                   "<Default Extension=\"xml\" ContentType=\"" + kWorkbookType + "\"/>"),
             "/xl/workbook.xml", std::nullopt, std::nullopt, std::nullopt,
             Names{"/xl/_rels/workbook.xml.rels"}},
        Case{"RelationshipsDefaultFollowsTheWorkbook",
             types(override_("/xl/main.xml", kWorkbookType)), "/xl/main.xml", std::nullopt,
             std::nullopt, std::nullopt, Names{"/xl/_rels/main.xml.rels"}},
        Case{"EmptyTypesGetDefaults", types(""), "/xl/workbook.xml", std::nullopt, std::nullopt,
             std::nullopt, Names{"/xl/_rels/workbook.xml.rels"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The defaults belong to the parse and not to construction, so a new reader must not yet claim a
// workbook or relationships name.
TEST(ContentTypes, StartsWithEveryEntryAbsent) {
  ContentTypes reader;
  EXPECT_FALSE(reader.types.workbook);
  EXPECT_FALSE(reader.types.relationships);
  EXPECT_FALSE(reader.types.worksheet);
}

// The Override is never closed, so the closing Types tag does not match the open element and the
// parse must throw.
TEST(ContentTypes, MalformedPartFails) {
  ContentTypes reader;
  EXPECT_THROW(reader.parse(textSource(types("<Override>"))), XmlError);
}

}  // namespace
}  // namespace gridwain
