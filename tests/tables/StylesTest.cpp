#include "tables/Styles.h"

#include <gtest/gtest.h>

#include "gridwain/gridwain.h"
#include "tables/Formats.h"
#include "base/ByteSource.h"

namespace gridwain {
namespace {

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
std::string styleSheet(const std::string& body) { return "<styleSheet xmlns=\"" + kNs + "\">" + body + "</styleSheet>"; }
std::string numFmt(const std::string& id, const std::string& code) {
  return "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + code + "\"/>";
}

Styles parsed(const std::string& xml) {
  Styles styles;
  styles.parse(textSource(xml));
  return styles;
}

struct CodeCase {
  const char* name;
  std::string written;  // as in the XML attribute
  std::string stored;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class CustomFormatCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CustomFormatCodes, StoredLowerCasedWithoutBackslashes) {
  Styles styles = parsed(styleSheet("<numFmts count=\"1\">" + numFmt("164", GetParam().written) + "</numFmts>"));
  EXPECT_EQ(styles.numFmts, (std::map<long, std::string>{{164, GetParam().stored}}));
}

const std::string kAccounting = R"(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))";

INSTANTIATE_TEST_SUITE_P(
    Codes, CustomFormatCodes,
    ::testing::Values(
        CodeCase{"CapitalsAndColourSections", "[Red]#,##0.00;[BLUE]-#,##0.00 &quot;EUR&quot;", "[red]#,##0.00;[blue]-#,##0.00 \"eur\""},
        CodeCase{"EscapedCharacters", R"(yyyy\-mm\-dd\ h)", "yyyy-mm-dd h"},
        CodeCase{"NonAsciiCapitals", "0.0 &quot;\xc3\x89T\xc3\x89 \xce\xa9\xc3\x96&quot;", "0.0 \"\xc3\xa9t\xc3\xa9 \xcf\x89\xc3\xb6\""},
        CodeCase{"AccountingWithEscapedParentheses",
                 R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* &quot;-&quot;??_);_(@_))", kAccounting},
        CodeCase{"Empty", "", ""},
        CodeCase{"BackslashesOnly", R"(\\\)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Styles, AccountingCodeIsAFloat) { EXPECT_EQ(formatTypeOf(kAccounting), FormatType::float_); }

struct XfCase {
  const char* name;
  std::string xml;
  std::vector<std::optional<long>> cellXfs;
  std::map<long, std::string> numFmts;
};

void PrintTo(const XfCase& c, std::ostream* os) { *os << c.name; }

class CellFormatCases : public ::testing::TestWithParam<XfCase> {};

TEST_P(CellFormatCases, ListsFormatIdsByStyleIndex) {
  Styles styles = parsed(GetParam().xml);
  EXPECT_EQ(styles.cellXfs, GetParam().cellXfs);
  EXPECT_EQ(styles.numFmts, GetParam().numFmts);
}

constexpr auto none = std::nullopt;
using Ids = std::vector<std::optional<long>>;
using Codes = std::map<long, std::string>;

INSTANTIATE_TEST_SUITE_P(
    Styles, CellFormatCases,
    ::testing::Values(
        XfCase{"UnknownIdFallsBackToApplyNumberFormat",
               styleSheet(R"(<cellXfs><xf numFmtId="44" applyNumberFormat="1"/><xf numFmtId="44" applyNumberFormat="0"/>)"
                          R"(<xf numFmtId="44" applyNumberFormat="true"/><xf numFmtId="44"/><xf numFmtId="44" applyNumberFormat=" 7 "/></cellXfs>)"),
               Ids{1, 0, none, none, 7}, Codes{}},
        XfCase{"KnownIdsKept",
               styleSheet(R"(<cellXfs><xf numFmtId="14" applyNumberFormat="0"/><xf numFmtId=" +49 "/><xf numFmtId="164"/></cellXfs>)" +
                          ("<numFmts>" + numFmt("164", "0.000") + "</numFmts>")),
               Ids{14, 49, 164}, Codes{{164, "0.000"}}},
        XfCase{"MissingNumFmtIdGivesEmptyEntry", styleSheet(R"(<cellXfs><xf/><xf applyNumberFormat="1"/><xf numFmtId="2"/></cellXfs>)"),
               Ids{none, none, 2}, Codes{}},
        XfCase{"PrefixedXfAcceptedOthersSkipped",
               "<x:styleSheet xmlns:x=\"" + kNs +
                   R"("><x:cellXfs><x:xf numFmtId="1"/><x:extLst/><x:xfx numFmtId="2"/><xf xmlns="urn:other" numFmtId="3"/>)"
                   R"(<!-- note --><x:xf numFmtId="4"/></x:cellXfs></x:styleSheet>)",
               Ids{1, 3, 4}, Codes{}},
        XfCase{"TwoNumFmtsContainersGiveNone",
               styleSheet("<numFmts>" + numFmt("164", "0.0") + "</numFmts><extLst><ext><numFmts>" + numFmt("165", "0") +
                          R"(</numFmts></ext></extLst><cellXfs><xf numFmtId="164" applyNumberFormat="1"/></cellXfs>)"),
               Ids{1}, Codes{}},
        XfCase{"TwoCellXfsContainersGiveNone",
               styleSheet(R"(<cellXfs><xf numFmtId="1"/></cellXfs><cellXfs><xf numFmtId="2"/></cellXfs>)"), Ids{}, Codes{}},
        XfCase{"ContainersInAnotherNamespaceIgnored",
               styleSheet(R"(<o:cellXfs xmlns:o="urn:o"><o:xf numFmtId="1"/></o:cellXfs>)"), Ids{}, Codes{}},
        XfCase{"RootWithoutNamespaceUsesExactNames",
               R"(<styleSheet><numFmts><numFmt numFmtId="170" formatCode="@"/></numFmts><cellXfs><xf numFmtId="170"/></cellXfs></styleSheet>)",
               Ids{170}, Codes{{170, "@"}}},
        XfCase{"LaterCustomFormatWithSameIdWins",
               styleSheet("<numFmts>" + numFmt("164", "0.0") + numFmt("164", "0.00") + "</numFmts>"), Ids{},
               Codes{{164, "0.00"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Styles, CustomFormatsComeBeforeBuiltIn) {
  Styles styles = parsed(styleSheet("<numFmts>" + numFmt("14", "YYYY") + numFmt("200", "") + "</numFmts>"));
  EXPECT_EQ(styles.chk_exists(14), "yyyy");
  EXPECT_EQ(styles.chk_exists(200), "");  // an empty custom code still counts as found
  EXPECT_EQ(styles.chk_exists(49), "@");
  EXPECT_EQ(styles.chk_exists(5), std::nullopt);
  EXPECT_EQ(styles.chk_exists(164), std::nullopt);
}

TEST(Styles, UnusableValuesFailTheRead) {
  for (const std::string& xml :
       {styleSheet(R"(<cellXfs><xf numFmtId="one"/></cellXfs>)"), styleSheet(R"(<cellXfs><xf numFmtId=""/></cellXfs>)"),
        styleSheet("<numFmts>" + numFmt("1.5", "0") + "</numFmts>"),
        styleSheet(R"(<numFmts><numFmt formatCode="0"/></numFmts>)"),
        styleSheet(R"(<numFmts><numFmt numFmtId="164"/></numFmts>)"),
        styleSheet(R"(<cellXfs><xf numFmtId="9999999999999999999"/></cellXfs>)"),
        styleSheet(R"(<cellXfs><xf numFmtId="-99999999999999999999"/></cellXfs>)")}) {
    EXPECT_THROW(parsed(xml), DataError) << xml;
  }
}

TEST(Styles, MalformedPartFails) { EXPECT_THROW(parsed("<styleSheet><cellXfs></styleSheet>"), XmlError); }

}  // namespace
}  // namespace gridwain
