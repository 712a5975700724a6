/*
 * Checks the tree XmlDocument builds: resolved namespaces, the three ways to search descendants,
 * and text converted to UTF-8. Malformed input goes through StreamParser as well, because both
 * parsers must report it as XmlError. Unbound prefixes are tested for XmlDocument alone, as
 * StreamParser does not resolve names.
 */
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "xml/StreamParser.h"

namespace gridwain {
namespace {

TEST(XmlDocument, NamesNamespacesAndAttributes) {
  XmlDocument doc = XmlDocument::parse(std::string_view(
      R"(<?xml version="1.0"?><!-- before --><?pi data?><w:book xmlns:w="urn:w" xmlns:r="urn:r" xmlns="urn:d">)"
      R"(<sheet r:id="rId1" name="S" w:state="x"/><other xmlns=""><sheet name="plain"/></other></w:book>)"));
  const XmlElement& root = doc.root();
  EXPECT_EQ(root.ns, "urn:w");
  EXPECT_EQ(root.local, "book");
  EXPECT_EQ(root.qname, "w:book");

  auto sheets = root.descendants("urn:d", "sheet");
  // The default namespace urn:d covers the first sheet only; xmlns="" on `other` cancels it for
  // the sheet inside.
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->qname, "sheet");
  EXPECT_EQ(sheets[0]->attribute("r:id"), "rId1");
  EXPECT_EQ(sheets[0]->attribute("w:state"), "x");
  // Attributes are looked up by their name as written, prefix included, so "id" does not find
  // r:id.
  EXPECT_EQ(sheets[0]->attribute("id"), std::nullopt);
  std::vector<std::string> attribute_names;
  for (const auto& [name, value] : sheets[0]->attributes)
    attribute_names.push_back(name);
  EXPECT_EQ(attribute_names, (std::vector<std::string>{"r:id", "name", "w:state"}));

  EXPECT_EQ(root.descendantsNamed("sheet").size(),
            2u);  // by name as written, whatever the namespace
  EXPECT_EQ(root.descendantsLike("sheet").size(), 0u);  // by the root's namespace, urn:w
}

TEST(XmlDocument, DescendantsInDocumentOrder) {
  XmlDocument doc =
      XmlDocument::parse(std::string_view(R"(<r><a n="1"><a n="2"/></a><b><a n="3"/></b></r>)"));
  std::string order;
  for (const XmlElement* a : doc.root().descendantsLike("a"))
    order += *a->attribute("n");
  // The match nested in the first `a` is found too, after its parent; listing children first would
  // give "213".
  EXPECT_EQ(order, "123");
}

// UTF-16 little endian with a byte-order mark, from text made of U+0000..U+00FF.
std::string utf16le(const std::string& latin1) {
  std::string out = "\xff\xfe";
  // Latin-1 values equal their code points, so each byte is the low half of a unit and the high
  // half is zero: \xe9 becomes E9 00.
  for (char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(XmlDocument, ReadsUtf16Parts) {
  XmlDocument doc = XmlDocument::parse(
      textSource(utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\xe9\"/>")));
  EXPECT_EQ(doc.root().attribute("a"), "\xc3\xa9");  // handed over as UTF-8
}

// Each of these must fail cleanly in both parsers.
class MalformedXml : public ::testing::TestWithParam<std::string> {};

// Handlers that do nothing, so an XmlError can only come from the parser itself.
struct Ignore {
  void handleStartElement(std::string_view, const XmlAttributes&) {}
  void handleEndElement(std::string_view) {}
  void handleCharData(std::string_view) {}
};

TEST_P(MalformedXml, FailsInBothParsers) {
  EXPECT_THROW(XmlDocument::parse(textSource(GetParam())), XmlError);
  Ignore ignore;
  EXPECT_THROW(StreamParser(XmlEventSink::of(ignore)).parse(textSource(GetParam())), XmlError);
}

// Each entity holds ten references to the one before it, so the text grows tenfold per level: e0
// is 10 characters, e1 is 100, and e9 would be 10^10 from a very short document.
std::string entityBomb() {
  std::string dtd = R"(<!ENTITY e0 "0123456789">)";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k)
      dtd += "&e" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return "<!DOCTYPE r [" + dtd + "]><r>&e9;</r>";
}

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedXml,
                         ::testing::Values("", "<a>", "<a></b>", "<a/><b/>", "<a>&undefined;</a>",
                                           "\xff<a/>", "<a x='1' x='2'/>", "<a>\x01</a>",
                                           entityBomb()));

TEST(XmlDocument, UnboundPrefixFails) {
  EXPECT_THROW(XmlDocument::parse(std::string_view("<x:a/>")), XmlError);
}

TEST(XmlDocument, DeepNestingFailsCleanly) {
  std::string xml;
  for (int i = 0; i < 100000; ++i)
    xml += "<a>";
  for (int i = 0; i < 100000; ++i)
    xml += "</a>";
  EXPECT_THROW(XmlDocument::parse(std::string_view(xml)), XmlError);
  // Refused on an empty element, whose end expat still reports after the parse stopped.
  std::string empty_at_depth;
  for (int i = 0; i < 1000; ++i)
    empty_at_depth += "<a>";
  // `b` sits at depth 1001. The count is tied to the depth bound: with a lower bound an `<a>`
  // would be refused first, and with a higher one this well-formed document would parse and the
  // test would fail.
  empty_at_depth += "<b/>";
  for (int i = 0; i < 1000; ++i)
    empty_at_depth += "</a>";
  EXPECT_THROW(XmlDocument::parse(std::string_view(empty_at_depth)), XmlError);
}

}  // namespace
}  // namespace gridwain
