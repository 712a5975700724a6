// The renderer's shortcuts for short decimals (integers printed as their text, dates from
// the serial by integers, the value without a general parse) against its general path,
// on the values at their edges, under every kind of format and rendering option.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ScannerDifferential.h"

namespace gridwain {
namespace {

const std::vector<std::string> kValues = {
    // Signs, zeros and what is no short decimal.
    "0", "-0", "00", "007", "-007", "0.0", "-0.0", "+5", "5.", ".5", "-.5", "-", ".", "", "1.2.3",
    "--1", "1,5", "1e3", "1E3", "-1e-3", " 5", "5 ", "5\n", "\t5", "\xD9\xA3",  // Arabic-Indic 3
    "\xEF\xBC\x95",                                                             // fullwidth 5
    "abc",
    // Digit counts around the shortcut's limit and 2^53.
    "1", "-1", "999999999999999", "-999999999999999", "100000000000000", "1000000000000000",
    "123456789012345", "1234567890123456", "12345678901234567", "9007199254740992",
    "9007199254740993", "-9007199254740993", "0.99999999999999", "0.999999999999999",
    "0.9999999999999999", "99999999999999.9", "0.000000000000001", "1.00000000000000",
    "0.9007199254740992", "0.9007199254740993", "900719925474099.2", "900719925474099.3",
    "-0.9007199254740993", "0009007199254740992", "00009007199254740992", "0.000000000000000001",
    "0.0000000000000000001", "0.00000000000000000001", "9999999999999999999",
    "18446744073709551616", "0.32458333333333333", "48896.83761574074", "0.1383000000000001",
    // Huge and tiny exponents.
    "1e308", "1e309", "-1e400", "1e-400", "2.5e-324",
    // Serials: the 1900 leap bug, day fractions, the shortcut's bound of 65,536 days, years
    // 1 and 9999 and beyond, negative serials.
    "59", "60", "61", "0.5", "0.999988425925926", "36526", "36526.5", "36526.75", "36526.12345678",
    "36526.123456789", "36526.00000001", "36526.000000005", "45000.4166666667", "65535",
    "65535.99999999", "65536", "65536.5", "2958465", "2958465.99999999", "2958466", "2957004", "-1",
    "-1.5", "-0.25", "-693593", "-693594", "-693595", "-1462", "-1463", "4000000", "4000001",
    "1.00000001", "1.000000005", "0.00000001", "0.000000005"};

// Style i of the tables below names kCodes[i].
const std::vector<std::string> kCodes = {"general",
                                         "0",
                                         "0.00",
                                         "#,##0",
                                         "0%",
                                         "0.00%",
                                         "0.00e+00",
                                         "mm-dd-yy",
                                         "h:mm",
                                         "[h]:mm:ss",
                                         "mmss.0",
                                         "yyyy-mm-dd",
                                         "yyyy-mm-dd hh:mm:ss",
                                         "hh:mm",
                                         "0.000",
                                         "#,##0.000",
                                         "0.0",
                                         "0.0%",
                                         "0.00000000",
                                         "dd/mm/yyyy hh:mm:ss",
                                         "[red]0.00",
                                         "yyyy"};

test::SheetTables tablesWithCodes(bool date1904) {
  test::SheetTables tables;
  tables.workbook.date1904 = date1904;
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    long id = 164 + static_cast<long>(i);
    tables.styles.numFmts[id] = kCodes[i];
    tables.styles.cellXfs.push_back(id);
  }
  return tables;
}

// One cell of `value` with the attributes `attributes`, alone in its sheet, so that a
// failure hides no other cell.
std::string sheetOfCell(const std::string& attributes, const std::string& value) {
  return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<sheetData><row r="1"><c r="A1")" +
         attributes + "><v>" + value + "</v></c></row></sheetData></worksheet>";
}

std::vector<std::string> cellAttributes() {
  std::vector<std::string> attributes = {"", R"( t="n")", R"( t="b")", R"( s="")"};
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    attributes.push_back(R"( s=")" + std::to_string(i) + '"');
  return attributes;
}

std::vector<SheetOptions> renderingOptions() {
  std::vector<SheetOptions> all(8);
  all[1].dateformat = "float";
  all[2].dateformat = "%Y/%m/%d %H:%M:%S.%f";
  all[3].floatformat = "%.3f";
  all[4].scifloat = true;
  all[5].ignoreFormats = {"float"};
  all[6].ignoreFormats = {"date", "time"};
  all[7].timeformat = "%H:%M:%S";
  return all;
}

// Each sheet on both paths; `compared` counts them.
void expectBothPathsEqual(const test::SheetTables& tables, const SheetOptions& options,
                          std::size_t& compared) {
  for (const std::string& attribute : cellAttributes()) {
    for (const std::string& value : kValues) {
      const std::string part = sheetOfCell(attribute, value);
      test::PathOutcomes both = test::onBothPaths(
          [&](ParsePath path) { return test::sheetOutcome(tables, part, options, path); });
      EXPECT_EQ(both.plain, both.general) << "value \"" << value << "\"," << attribute
                                          << (tables.workbook.date1904 ? ", 1904" : "");
      ++compared;
    }
  }
}

TEST(RenderShortcuts, GiveTheGeneralPathsText) {
  std::size_t compared = 0;
  for (const SheetOptions& options : renderingOptions())
    expectBothPathsEqual(tablesWithCodes(false), options, compared);
  expectBothPathsEqual(tablesWithCodes(true), {}, compared);
  EXPECT_EQ(compared, (renderingOptions().size() + 1) * cellAttributes().size() * kValues.size());
}

// Anchors that the comparison above runs on rendered values, not on texts passed through.
TEST(RenderShortcuts, RenderTheValuesTheyTake) {
  struct Case {
    std::string code, value, shown;
  };
  const std::vector<Case> cases = {
      {"general", "12", "12\n"},
      {"general", "-0", "-0\n"},
      {"0.00", "12", "12.00\n"},
      {"0.00", "-0", "-0.00\n"},
      {"0.0%", "7", "7.000\n"},
      {"0.00", "007", "7.00\n"},
      {"general", "36526.5", "36526.5\n"},
      {"yyyy-mm-dd", "36526", "2000-01-01\n"},
      {"yyyy-mm-dd hh:mm:ss", "36526.75", "2000-01-01 18:00:00\n"},
      {"yyyy-mm-dd hh:mm:ss", "-1.5", "1899-12-28 12:00:00\n"},
      {"mm-dd-yy", "60", "02-28-00\n"},
      {"yyyy-mm-dd", "65536", "2079-06-05\n"},
  };
  const test::SheetTables tables = tablesWithCodes(false);
  for (const Case& c : cases) {
    std::size_t style =
        static_cast<std::size_t>(std::find(kCodes.begin(), kCodes.end(), c.code) - kCodes.begin());
    ASSERT_LT(style, kCodes.size()) << c.code;
    const std::string part = sheetOfCell(R"( s=")" + std::to_string(style) + '"', c.value);
    EXPECT_EQ(test::sheetOutcome(tables, part, {}, ParsePath::plain), c.shown)
        << c.code << " / " << c.value;
  }
}

}  // namespace
}  // namespace gridwain
