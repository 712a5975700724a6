// The streaming styles reader against the whole-tree reading it replaced, kept here as
// the reference: the same tables, or the same failure, on every styles part of the
// shared corpus, on mutations of them, and on hand-made orderings of the containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/Text.h"
#include "base/Utf8.h"
#include "gridwain/gridwain.h"
#include "support/Corpus.h"
#include "support/Mutation.h"
#include "tables/Styles.h"
#include "xml/XmlDocument.h"

namespace gridwain {
namespace {

// The result of reading a part: both tables, or the failure's kind and message.
struct Outcome {
  std::map<long, std::string> numFmts;
  std::vector<std::optional<long>> cellXfs;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.numFmts.size() << " formats, " << o.cellXfs.size() << " cell formats, failure '"
      << o.failure << "'";
}

std::string withoutBackslashes(std::string_view code) {
  std::string out;
  for (char c : unicodeLower(code))
    if (c != '\\') out += c;
  return out;
}

long treeInteger(const XmlElement& element, std::string_view attribute) {
  auto text = element.attribute(attribute);
  if (!text) throw DataError("styles: <" + element.qname + "> has no " + std::string(attribute));
  auto value = parseInteger(*text);
  if (!value)
    throw DataError("styles: " + std::string(attribute) + " '" + std::string(*text) +
                    "' is not an integer");
  return *value;
}

// The reference: the whole part as a document tree, then both containers.
void readAsTree(const std::string& xml, Styles& styles) {
  XmlDocument doc = XmlDocument::parse(std::string_view(xml));
  const XmlElement& root = doc.root();
  auto formats = root.descendantsLike("numFmts");
  if (formats.size() == 1) {
    for (const auto& child : formats.front()->children) {
      long id = treeInteger(*child, "numFmtId");
      auto code = child->attribute("formatCode");
      if (!code) throw DataError("styles: <" + child->qname + "> has no formatCode");
      styles.numFmts[id] = withoutBackslashes(*code);
    }
  }
  auto cell_formats = root.descendantsLike("cellXfs");
  if (cell_formats.size() != 1) return;
  for (const auto& child : cell_formats.front()->children) {
    std::string_view name = child->qname;
    if (name != "xf" && !(name.size() > 3 && name.ends_with(":xf"))) continue;
    if (!child->attribute("numFmtId")) {
      styles.cellXfs.emplace_back();
      continue;
    }
    long id = treeInteger(*child, "numFmtId");
    auto apply = child->attribute("applyNumberFormat");
    styles.cellXfs.push_back(styles.findFormat(id) ? std::optional<long>(id)
                             : apply               ? parseInteger(*apply)
                                                   : std::nullopt);
  }
}

template <class Read>
Outcome outcomeOf(const std::string& xml, Read&& read) {
  Outcome outcome;
  Styles styles;
  try {
    read(xml, styles);
  } catch (const XmlError& e) {
    outcome.failure = std::string("XmlError ") + e.what();
    return outcome;
  } catch (const DataError& e) {
    outcome.failure = std::string("DataError ") + e.what();
    return outcome;
  }
  outcome.numFmts = styles.numFmts;
  outcome.cellXfs = styles.cellXfs.toVector();
  return outcome;
}

Outcome tree(const std::string& xml) {
  return outcomeOf(xml, readAsTree);
}
Outcome stream(const std::string& xml) {
  return outcomeOf(xml,
                   [](const std::string& text, Styles& styles) { styles.parse(textSource(text)); });
}

TEST(StylesStream, SameTablesAsTheTreeOnEveryCorpusPart) {
  auto parts = test::corpusStylesParts();
  ASSERT_FALSE(parts.empty());
  for (const auto& [workbook, xml] : parts)
    EXPECT_EQ(stream(xml), tree(xml)) << workbook;
}

using test::mutated;

TEST(StylesStream, SameOutcomeAsTheTreeOnMutatedCorpusParts) {
  auto parts = test::corpusStylesParts();
  ASSERT_FALSE(parts.empty());
  std::mt19937 random(12);
  for (const auto& [workbook, xml] : parts) {
    if (xml.empty()) continue;
    for (int i = 0; i < 20; ++i) {
      std::string text = mutated(xml, random);
      EXPECT_EQ(stream(text), tree(text)) << workbook << " mutation " << i;
    }
  }
}

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

class StylesStreamOrderings : public ::testing::TestWithParam<std::string> {};

TEST_P(StylesStreamOrderings, SameOutcomeAsTheTree) {
  EXPECT_EQ(stream(GetParam()), tree(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StylesStreamOrderings,
    ::testing::Values(
        // Cell formats before the custom formats they name.
        "<styleSheet xmlns='" + kNs +
            "'><cellXfs><xf numFmtId='164' applyNumberFormat='1'/><xf numFmtId='165' "
            "applyNumberFormat='0'/></cellXfs><numFmts><numFmt numFmtId='164' "
            "formatCode='YY'/></numFmts></styleSheet>",
        // A second container of either kind, after or inside the first, empties that table.
        "<s><numFmts><numFmt numFmtId='164' formatCode='a'/></numFmts><cellXfs><xf "
        "numFmtId='164'/></cellXfs>"
        "<x><numFmts/></x></s>",
        "<s><cellXfs><xf numFmtId='1'/><q><cellXfs><xf numFmtId='2'/></cellXfs></q></cellXfs></s>",
        // An unusable child fails the read only when its container is the only one.
        "<s><numFmts><numFmt numFmtId='x' formatCode='a'/></numFmts><numFmts/></s>",
        "<s><numFmts><numFmt formatCode='a'/></numFmts></s>",
        "<s><numFmts><numFmt numFmtId='3'/></numFmts></s>",
        "<s><cellXfs><xf numFmtId='1.5'/></cellXfs><numFmts><numFmt numFmtId='x'/></numFmts></s>",
        // A container as the child of the other kind of container.
        "<s><numFmts><cellXfs numFmtId='5' formatCode='c'><xf "
        "numFmtId='5'/></cellXfs></numFmts></s>",
        // Names: prefixes bound to the root's namespace count; other namespaces do not.
        "<m:s xmlns:m='" + kNs +
            "' xmlns:o='urn:o'><m:cellXfs><m:xf numFmtId='2'/><o:xf numFmtId='3'/>"
            "<xf numFmtId='4'/><xfx numFmtId='5'/></m:cellXfs><o:numFmts><numFmt numFmtId='1' "
            "formatCode='z'/></o:numFmts></m:s>",
        "<s xmlns:o='urn:o'><o:cellXfs><xf numFmtId='2'/></o:cellXfs><cellXfs o:numFmtId='2'><xf "
        "o:numFmtId='7' "
        "numFmtId=' 44 ' applyNumberFormat='true'/><xf/></cellXfs></s>",
        "<numFmts><numFmts><numFmt numFmtId='1' formatCode='Q'/></numFmts></numFmts>",
        "<s><cellXfs><xf numFmtId='1'/></cellXfs></s><trailing/>"));

TEST(StylesStream, DeepNestingFailsAsInTheTree) {
  std::string xml;
  for (std::size_t i = 0; i <= kMaxElementDepth; ++i)
    xml += "<a>";
  for (std::size_t i = 0; i <= kMaxElementDepth; ++i)
    xml += "</a>";
  EXPECT_EQ(stream(xml), tree(xml));
  EXPECT_NE(stream(xml).failure, "");
}

}  // namespace
}  // namespace gridwain
