/*
 * Parses short relationships parts and compares the resulting table of ids with an expected one.
 * Each case carries its XML and the expected map, and parsed() turns the reader's entries into
 * that same map type so that the two compare directly. The cases settle which container is read,
 * which elements in it count, and what becomes of missing, empty and repeated attributes. A last
 * test checks that broken XML throws.
 */
#include "package/Relationships.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using Entries =
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>>;

// Copies each entry into a pair, which lets a case write its expectation as nested braces and
// compare whole maps with ==. The copy also outlives the local reader.
Entries parsed(const std::string& xml) {
  Relationships reader;
  reader.parse(textSource(xml));
  Entries out;
  for (const auto& [id, entry] : reader.entries())
    out[id] = {entry.type, entry.target};
  return out;
}

// Each expected value is the type followed by the target, with nullopt where the attribute is
// missing or empty.
struct Case {
  const char* name;
  std::string xml;
  Entries expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class RelationshipsCases : public ::testing::TestWithParam<Case> {};

TEST_P(RelationshipsCases, ReadsEntriesById) {
  EXPECT_EQ(parsed(GetParam().xml), GetParam().expected);
}

using test::relationshipsPart;

// Names are matched as written, so a p: prefix hides a container even when it is bound to the
// usual relationships namespace. Depth does not matter: an entry inside a Group still counts as
// long as it lies in the first container. A missing Id drops the element, while an empty Id is
// stored under the empty key. When a is given twice, second.xml replaces first.xml.
INSTANTIATE_TEST_SUITE_P(
    Parts, RelationshipsCases,
    ::testing::Values(
        Case{"TypeAndTarget",
             relationshipsPart(R"(<Relationship Id="rId1" Type="t" Target="worksheets/a.xml"/>)"),
             {{"rId1", {"t", "worksheets/a.xml"}}}},
        Case{
            "PrefixedContainerNotFound",
            R"(<p:Relationships xmlns:p="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<p:Relationship Id="rId1" Target="a.xml"/></p:Relationships>)",
            {}},
        Case{"PrefixedEntryNotTaken",
             relationshipsPart(R"(<p:Relationship xmlns:p="urn:x" Id="rId1" Target="a.xml"/>)"),
             {}},
        Case{
            "ContainerBelowAnotherRoot",
            R"(<Wrapper><Relationships><Group><Relationship Id="a" Target="deep.xml"/></Group></Relationships></Wrapper>)",
            {{"a", {std::nullopt, "deep.xml"}}}},
        Case{"OnlyTheFirstContainer",
             R"(<Wrapper><Relationships><Relationship Id="a" Target="1"/></Relationships>)"
             R"(<Relationships><Relationship Id="b" Target="2"/></Relationships></Wrapper>)",
             {{"a", {std::nullopt, "1"}}}},
        Case{"EntryOutsideTheContainerIgnored",
             R"(<Wrapper><Relationship Id="x" Target="0"/><Relationships/></Wrapper>)",
             {}},
        Case{"MissingIdSkipped",
             relationshipsPart(
                 R"(<Relationship Target="a.xml"/><Relationship Id="b" Target="b.xml"/>)"),
             {{"b", {std::nullopt, "b.xml"}}}},
        Case{"EmptyAttributesAreAbsent",
             relationshipsPart(R"(<Relationship Id="a" Type="" Target=""/>)"),
             {{"a", {std::nullopt, std::nullopt}}}},
        Case{
            "DuplicateIdLaterWins",
            relationshipsPart(
                R"(<Relationship Id="a" Target="first.xml"/><Relationship Id="a" Target="second.xml"/>)"),
            {{"a", {std::nullopt, "second.xml"}}}},
        Case{"EmptyIdStored",
             relationshipsPart(R"(<Relationship Id="" Target="e.xml"/>)"),
             {{"", {std::nullopt, "e.xml"}}}},
        Case{"NoContainer", R"(<Other><Relationship Id="a" Target="x"/></Other>)", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Relationships, MalformedPartFails) {
  Relationships reader;
  // The Relationship element is still open when the closing tag of its parent arrives, so the tags
  // do not match.
  EXPECT_THROW(reader.parse(textSource("<Relationships><Relationship Id='a'></Relationships>")),
               XmlError);
}

}  // namespace
}  // namespace gridwain
