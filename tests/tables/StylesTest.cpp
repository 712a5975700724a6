/*
 * Checks what Styles keeps of a styles part and which parts it refuses. Small parts are built as
 * text by styleSheet and numFmt, read into a fresh Styles by parsed, and compared through its two
 * tables: custom codes by id, and format ids by style index. Two parameterized tables hold the
 * cases where the read succeeds, while single tests cover lookup through findFormat, unusable
 * values, size bounds and malformed XML. CellFormatIds is also tested on its own, without any XML.
 */
#include "tables/Styles.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "tables/Formats.h"

namespace gridwain {
namespace {

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The body lands in the default namespace kNs. Cases about prefixes, or about a root without a
// namespace, write their own root element instead.
std::string styleSheet(const std::string& body) {
  return "<styleSheet xmlns=\"" + kNs + "\">" + body + "</styleSheet>";
}
// Both values go in unescaped between double quotes, so a code holding a quote must be passed as
// &quot;. The id is a string so that tests can write values that are not integers, such as 1.5.
std::string numFmt(const std::string& id, const std::string& code) {
  return "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + code + "\"/>";
}

// Each call fills a new Styles, so no table carries over from one case to the next. Exceptions
// from parse pass through to the caller, which the tests for refused parts rely on.
Styles parsed(const std::string& xml) {
  Styles styles;
  styles.parse(textSource(xml));
  return styles;
}

// One custom code in two spellings: the escaped text put into formatCode, and the text expected in
// the table once XML references are resolved, letters lowered and backslashes dropped.
struct CodeCase {
  const char* name;
  std::string written;  // as in the XML attribute
  std::string stored;
};

// GoogleTest picks this overload up by argument type, so a failing case is shown by its name
// rather than as a dump of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << c.name;
}

class CustomFormatCodes : public ::testing::TestWithParam<CodeCase> {};

// The whole map is compared, not just entry 164, so a stray extra entry would fail the case too.
TEST_P(CustomFormatCodes, StoredLowerCasedWithoutBackslashes) {
  Styles styles = parsed(
      styleSheet("<numFmts count=\"1\">" + numFmt("164", GetParam().written) + "</numFmts>"));
  EXPECT_EQ(styles.numFmts, (std::map<long, std::string>{{164, GetParam().stored}}));
}

// This is the stored form, already free of capitals and backslashes. The escaped accounting case
// below must produce it, and AccountingCodeIsAFloat classifies the same string, so the two tests
// together cover the way from the attribute to the format type.
const std::string kAccounting = R"(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))";

INSTANTIATE_TEST_SUITE_P(
    Codes, CustomFormatCodes,
    ::testing::Values(
        CodeCase{"CapitalsAndColourSections", "[Red]#,##0.00;[BLUE]-#,##0.00 &quot;EUR&quot;",
                 "[red]#,##0.00;[blue]-#,##0.00 \"eur\""},
        CodeCase{"EscapedCharacters", R"(yyyy\-mm\-dd\ h)", "yyyy-mm-dd h"},
        CodeCase{"NonAsciiCapitals", "0.0 &quot;\xc3\x89T\xc3\x89 \xce\xa9\xc3\x96&quot;",
                 "0.0 \"\xc3\xa9t\xc3\xa9 \xcf\x89\xc3\xb6\""},
        CodeCase{"AccountingWithEscapedParentheses",
                 R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* &quot;-&quot;??_);_(@_))", kAccounting},
        CodeCase{"Empty", "", ""}, CodeCase{"BackslashesOnly", R"(\\\)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Styles, AccountingCodeIsAFloat) {
  EXPECT_EQ(formatTypeOf(kAccounting), FormatType::float_);
}

// In cellXfs the position is the style index, and an empty optional means that the style exists
// but has no format id. Dropping such an entry would shift every later style.
struct XfCase {
  const char* name;
  std::string xml;
  std::vector<std::optional<long>> cellXfs;
  std::map<long, std::string> numFmts;
};

void PrintTo(const XfCase& c, std::ostream* os) {
  *os << c.name;
}

class CellFormatCases : public ::testing::TestWithParam<XfCase> {};

// An id that names a custom or built-in format is kept. Otherwise the integer in applyNumberFormat
// takes its place, and if that is absent or no integer the entry stays empty.
TEST_P(CellFormatCases, ListsFormatIdsByStyleIndex) {
  Styles styles = parsed(GetParam().xml);
  EXPECT_EQ(styles.cellXfs.toVector(), GetParam().cellXfs);
  EXPECT_EQ(styles.numFmts, GetParam().numFmts);
}

constexpr auto none = std::nullopt;
using Ids = std::vector<std::optional<long>>;
using Codes = std::map<long, std::string>;

// In the first case 44 names no format, so the five entries come from applyNumberFormat: 1, 0,
// nothing for true, nothing when absent, and 7 from the padded text. Formats declared after
// cellXfs still count, as 164 shows. Skipped children take no style index, so the prefixed case
// gives 1, 3, 4. A second numFmts empties that table, which makes 164 unknown and brings in its
// fallback 1. The id 18446744073709551780 is 2^64 + 164, so a reader that wrapped around would
// wrongly store a format 164.
INSTANTIATE_TEST_SUITE_P(
    Styles, CellFormatCases,
    ::testing::Values(
        XfCase{
            "UnknownIdFallsBackToApplyNumberFormat",
            styleSheet(
                R"(<cellXfs><xf numFmtId="44" applyNumberFormat="1"/><xf numFmtId="44" applyNumberFormat="0"/>)"
                R"(<xf numFmtId="44" applyNumberFormat="true"/><xf numFmtId="44"/><xf numFmtId="44" applyNumberFormat=" 7 "/></cellXfs>)"),
            Ids{1, 0, none, none, 7}, Codes{}},
        XfCase{
            "KnownIdsKept",
            styleSheet(
                R"(<cellXfs><xf numFmtId="14" applyNumberFormat="0"/><xf numFmtId=" +49 "/><xf numFmtId="164"/></cellXfs>)" +
                ("<numFmts>" + numFmt("164", "0.000") + "</numFmts>")),
            Ids{14, 49, 164}, Codes{{164, "0.000"}}},
        XfCase{
            "MissingNumFmtIdGivesEmptyEntry",
            styleSheet(R"(<cellXfs><xf/><xf applyNumberFormat="1"/><xf numFmtId="2"/></cellXfs>)"),
            Ids{none, none, 2}, Codes{}},
        XfCase{
            "PrefixedXfAcceptedOthersSkipped",
            "<x:styleSheet xmlns:x=\"" + kNs +
                R"("><x:cellXfs><x:xf numFmtId="1"/><x:extLst/><x:xfx numFmtId="2"/><xf xmlns="urn:other" numFmtId="3"/>)"
                R"(<!-- note --><x:xf numFmtId="4"/></x:cellXfs></x:styleSheet>)",
            Ids{1, 3, 4}, Codes{}},
        XfCase{
            "TwoNumFmtsContainersGiveNone",
            styleSheet(
                "<numFmts>" + numFmt("164", "0.0") + "</numFmts><extLst><ext><numFmts>" +
                numFmt("165", "0") +
                R"(</numFmts></ext></extLst><cellXfs><xf numFmtId="164" applyNumberFormat="1"/></cellXfs>)"),
            Ids{1}, Codes{}},
        XfCase{"TwoCellXfsContainersGiveNone",
               styleSheet(
                   R"(<cellXfs><xf numFmtId="1"/></cellXfs><cellXfs><xf numFmtId="2"/></cellXfs>)"),
               Ids{}, Codes{}},
        XfCase{"ContainersInAnotherNamespaceIgnored",
               styleSheet(R"(<o:cellXfs xmlns:o="urn:o"><o:xf numFmtId="1"/></o:cellXfs>)"), Ids{},
               Codes{}},
        XfCase{
            "RootWithoutNamespaceUsesExactNames",
            R"(<styleSheet><numFmts><numFmt numFmtId="170" formatCode="@"/></numFmts><cellXfs><xf numFmtId="170"/></cellXfs></styleSheet>)",
            Ids{170}, Codes{{170, "@"}}},
        // Ids beyond four bytes, or negative, are kept whole, as a number naming a custom
        // format or as the applyNumberFormat that replaces an id naming none.
        XfCase{
            "IdsOutsideFourBytesKept",
            styleSheet(
                "<numFmts>" + numFmt("4294967296", "0.0") + numFmt("-2", "0") + "</numFmts>" +
                R"(<cellXfs><xf numFmtId="4294967296"/><xf numFmtId="-2" applyNumberFormat="0"/>)"
                R"(<xf numFmtId="-3" applyNumberFormat="-9000000000"/><xf numFmtId="2147483648" )"
                R"(applyNumberFormat="2147483647"/><xf numFmtId="2147483647" applyNumberFormat="-1"/>)"
                R"(<xf numFmtId="9223372036854775807" applyNumberFormat="-9223372036854775807"/>)"
                R"(<xf numFmtId="-9223372036854775807" applyNumberFormat="4"/><xf/></cellXfs>)"),
            Ids{4294967296L, -2, -9000000000L, 2147483647, -1, -std::numeric_limits<long>::max(), 4,
                none},
            Codes{{4294967296L, "0.0"}, {-2, "0"}}},
        // Ids too large for eight bytes are integers still, but name no format: a custom
        // format with one cannot be named.
        XfCase{
            "IdsBeyondEightBytesNameNoFormat",
            styleSheet("<numFmts>" + numFmt("18446744073709551780", "yyyy") + "</numFmts>" +
                       R"(<cellXfs><xf numFmtId="9999999999999999999" applyNumberFormat="3"/>)"
                       R"(<xf numFmtId="-99999999999999999999"/>)"
                       R"(<xf numFmtId="-9223372036854775808" applyNumberFormat="2"/></cellXfs>)"),
            Ids{3, none, 2}, Codes{}},
        XfCase{
            "LaterCustomFormatWithSameIdWins",
            styleSheet("<numFmts>" + numFmt("164", "0.0") + numFmt("164", "0.00") + "</numFmts>"),
            Ids{}, Codes{{164, "0.00"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Id 14 is built in, yet the custom code declared for it wins. Id 49 is found without any
// declaration, while 164 is not, because this part declares no such custom format.
TEST(Styles, CustomFormatsComeBeforeBuiltIn) {
  Styles styles =
      parsed(styleSheet("<numFmts>" + numFmt("14", "YYYY") + numFmt("200", "") + "</numFmts>"));
  EXPECT_EQ(styles.findFormat(14), "yyyy");
  EXPECT_EQ(styles.findFormat(200), "");  // an empty custom code still counts as found
  EXPECT_EQ(styles.findFormat(49), "@");
  EXPECT_EQ(styles.findFormat(5), std::nullopt);
  EXPECT_EQ(styles.findFormat(164), std::nullopt);
}

// A present numFmtId must be an integer, so even an empty one fails, whereas an xf without the
// attribute merely gives an empty entry. A numFmt has to carry both attributes, though its code
// may be empty.
TEST(Styles, UnusableValuesFailTheRead) {
  for (const std::string& xml : {styleSheet(R"(<cellXfs><xf numFmtId="one"/></cellXfs>)"),
                                 styleSheet(R"(<cellXfs><xf numFmtId=""/></cellXfs>)"),
                                 styleSheet("<numFmts>" + numFmt("1.5", "0") + "</numFmts>"),
                                 styleSheet(R"(<numFmts><numFmt formatCode="0"/></numFmts>)"),
                                 styleSheet(R"(<numFmts><numFmt numFmtId="164"/></numFmts>)")}) {
    EXPECT_THROW(parsed(xml), DataError) << xml;
  }
}

// The values mix small ids with negative and large ones, since set must work whichever way the old
// and the new value are held. An entry must change without disturbing its neighbours.
TEST(CellFormatIds, ReplacingEntriesKeepsEveryOtherEntry) {
  CellFormatIds ids;
  const std::vector<std::optional<long>> written{-1, 5, std::nullopt, 1L << 40, 0, -7};
  for (auto id : written)
    ids.push_back(id);
  EXPECT_EQ(ids.toVector(), written);
  ids.set(0, -8);        // wide over wide
  ids.set(1, 1L << 41);  // wide over narrow
  ids.set(3, 2);         // narrow over wide
  // Emptying an entry keeps its place, so the size stays six. The next line does the reverse and
  // fills an entry that was empty.
  ids.set(5, std::nullopt);
  ids.set(2, -9);
  EXPECT_EQ(ids.toVector(),
            (std::vector<std::optional<long>>{-8, 1L << 41, -9, 2, 0, std::nullopt}));
  // After clear, a new entry must start again at index 0 with nothing left over from the wide
  // values.
  ids.clear();
  EXPECT_TRUE(ids.empty());
  ids.push_back(3);
  EXPECT_EQ(ids.toVector(), (std::vector<std::optional<long>>{3}));
}

// What a hostile part could make the reader hold is bounded: the custom codes, and the
// XML piling up between two tags (a long attribute, comment or text).
TEST(Styles, HostileSizesAreRefused) {
  // One code is 1 MiB, well under the 4 MiB allowed between two tags. Only the sum of 17 codes
  // under different ids, 17 MiB, goes over the 16 MiB bound, so the first case fails for that
  // reason and no other.
  std::string long_code(1 << 20, '0');
  std::string formats;
  for (int i = 0; i < 17; ++i)
    formats += numFmt(std::to_string(164 + i), long_code);
  struct Case {
    std::string xml;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{styleSheet("<numFmts>" + formats + "</numFmts>"),
                                          "styles: custom number formats of more than 16 MiB"},
                                         {styleSheet("<!--" + std::string(5 << 20, ' ') + "-->"),
                                          "part too large: over 4 MiB of XML between two tags"},
                                         {styleSheet("<cellXfs><xf numFmtId=\"1\" a=\"" +
                                                     std::string(5 << 20, 'a') + "\"/></cellXfs>"),
                                          "part too large: over 4 MiB of XML between two tags"},
                                         {styleSheet(std::string(5 << 20, 'x')),
                                          "part too large: over 4 MiB of XML between two tags"}}) {
    // The message is compared as well as the type, because both bounds raise DataError and a case
    // could otherwise pass by hitting the wrong one.
    try {
      parsed(c.xml);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const DataError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Within the bounds: codes replaced under the same id do not count twice.
  std::string replaced;
  // Forty codes of 1 MiB are read here, but each replaces the one before under id 164, so only 1
  // MiB is held at a time and the read succeeds.
  for (int i = 0; i < 40; ++i)
    replaced += numFmt("164", long_code);
  EXPECT_EQ(parsed(styleSheet("<numFmts>" + replaced + "</numFmts>")).numFmts.at(164), long_code);
}

// The end tag does not match the open cellXfs. That is an error of the XML itself, so the expected
// type is XmlError and not the DataError of an unusable value.
TEST(Styles, MalformedPartFails) {
  EXPECT_THROW(parsed("<styleSheet><cellXfs></styleSheet>"), XmlError);
}

}  // namespace
}  // namespace gridwain
