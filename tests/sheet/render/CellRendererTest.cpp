/*
 * Feeds stored cell text, a cell type and a style index to a CellRenderer and compares the text it
 * shows. The fixture owns a shared string table, a style table and a renderer built on both; its
 * helpers turn a format code into a style index and run one cell through the renderer. Tests add
 * styles or set the renderer's option fields first and render afterwards. The locale test also
 * changes process-wide state and restores it before comparing.
 */
#include "sheet/render/CellRenderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "sheet/render/NumberFormat.h"
#include "support/TempDir.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {
namespace {

// Sets a locale whose decimal point is a comma: de_DE.UTF-8 as installed, else compiled
// from the system's locale sources into `dir` and found through LOCPATH, so that the test
// runs on a machine that has no such locale generated.
bool setGermanLocale(const test::TempDir& dir) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
  const std::string compile = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8");
  if (std::system(compile.c_str()) != 0) return false;
  // LOCPATH has to stand only while setlocale looks the locale up; once loaded, the locale stays
  // in use after the variable is gone.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return set;
}

using Text = std::optional<std::string>;

struct RenderCase {
  std::string code;  // custom format of the cell's style, in stored form
  std::string text;
  std::string shown{};
};

class CellRendererTest : public ::testing::Test {
 protected:
  CellRendererTest() {
    sharedStrings.add("first");
    sharedStrings.add("second");
  }

  // The style index of a cell format whose custom format has `code` (in stored form).
  std::string styleOf(const std::string& code) {
    auto known = stylesByCode.find(code);
    if (known != stylesByCode.end()) return known->second;
    // Custom ids start at 164 because lower ones are reserved for built-in formats. The first code
    // gets 164, the second 165; ids stay distinct as long as entries are only added.
    long id = 164 + static_cast<long>(styles.numFmts.size());
    styles.numFmts[id] = code;
    return stylesByCode[code] = styleOfId(id);
  }
  // The style index of a cell format naming format id `id` (or no id).
  std::string styleOfId(std::optional<long> id) {
    // The position of the new entry is its index. An absent id makes an entry that names no
    // format.
    styles.cellXfs.push_back(id);
    return std::to_string(styles.cellXfs.size() - 1);
  }

  std::string render(const std::string& text, Text colType, Text s_attr) {
    CellText data;
    // Old content in the output exposes a render that does not write, or that appends, above all
    // where an empty cell is expected.
    data.assign("stale");
    auto view = [](const Text& t) {
      return t ? std::optional<std::string_view>(*t) : std::nullopt;
    };
    renderer.render(text, view(colType), view(s_attr), data);
    return std::string(data.view());
  }
  std::string renderStyled(const std::string& code, const std::string& text) {
    return render(text, std::nullopt, styleOf(code));
  }
  void expectRendered(const std::vector<RenderCase>& cases) {
    for (const RenderCase& c : cases)
      EXPECT_EQ(renderStyled(c.code, c.text), c.shown) << c.code << " / " << c.text;
  }

  SharedStrings sharedStrings;
  Styles styles;
  // Must stay declared after the two tables, since members are initialised in declaration order.
  // Tests add styles after this point and count on the renderer seeing them.
  CellRenderer renderer{sharedStrings, styles, false};
  std::map<std::string, std::string> stylesByCode;
};

struct DispatchCase {
  Text colType;
  Text code;  // custom format of the cell's style; absent: no "s" attribute
  std::string text;
  std::string shown;
};

// The rows fix which attribute wins: types b, s, str and inlineStr decide even when a style is
// present, a style comes before n and unknown types, and a cell with neither keeps its stored
// text. So 45000 under a date format stays 45000 as inlineStr but becomes 2023-03-15 as n.
TEST_F(CellRendererTest, TypeDispatch) {
  const std::vector<DispatchCase> cases = {
      {{}, {}, "1.50", "1.50"},  // neither type nor style: stored text
      {"n", {}, "1.50", "1.5"},
      {"n", {}, "1E-3", "0.001000"},
      {"x", {}, "1.50", "1.50"},
      {"b", {}, "1", "TRUE"},
      {"b", {}, "0", "FALSE"},
      {"b", {}, " +1 ", "TRUE"},
      {"b", {}, "2", "2"},
      {"b", {}, "yes", "yes"},
      {"b", "mm-dd-yy", "1", "TRUE"},
      {"s", {}, "0", "first"},
      {"s", {}, " 1 ", "second"},
      {"s", "mm-dd-yy", "1", "second"},
      {"str", "general", "1.50", "1.50"},
      {"inlineStr", "mm-dd-yy", "45000", "45000"},
      {"n", "yyyy-mm-dd", "45000", "2023-03-15"},  // a style comes before the "n" row
      {"x", "general", "1.50", "1.5"},
      {{}, "general", "1.50", "1.5"},
      {{}, "0.00%", "abc", "abc"},
      {{}, "0.000", "abc", "abc"},  // no FORMATS row and not a number: type none
  };
  for (const DispatchCase& c : cases)
    EXPECT_EQ(render(c.text, c.colType, c.code ? Text(styleOf(*c.code)) : std::nullopt), c.shown)
        << c.colType.value_or("-") << " / " << c.code.value_or("-") << " / " << c.text;
}

// The table holds two entries, so "2" is just past the end. Unlike a malformed style index, a
// malformed string index does not throw.
TEST_F(CellRendererTest, SharedStringIndexNamingNoEntryShowsAnEmptyCell) {
  for (std::string text : {"2", "-1", "x", "1.0", " ", "99999999999999999999"})
    EXPECT_EQ(render(text, "s", std::nullopt), "") << text;
  SharedStrings none;
  CellRenderer withoutTable(none, styles, false);
  CellText data;
  data.assign("stale");
  withoutTable.render("0", "s", std::nullopt, data);
  EXPECT_EQ(data.view(), "");
}

TEST_F(CellRendererTest, ErrorAndDateTextCellsShowTheirTextWhateverTheStyle) {
  for (std::string code : {"general", "mm-dd-yy", "h:mm", "0.00", "yyyy-mm-dd"}) {
    EXPECT_EQ(render("#N/A", "e", styleOf(code)), "#N/A") << code;
    EXPECT_EQ(render("#DIV/0!", "e", styleOf(code)), "#DIV/0!") << code;
    EXPECT_EQ(render("2023-03-15T18:00:00", "d", styleOf(code)), "2023-03-15T18:00:00") << code;
    EXPECT_EQ(render("45000", "d", styleOf(code)), "45000") << code;
  }
  EXPECT_EQ(render("#N/A", "e", std::nullopt), "#N/A");
  EXPECT_EQ(render("2023-03-15", "d", std::nullopt), "2023-03-15");
}

// 1.50 turning into 1.5 shows that general was applied, since a cell without a style keeps 1.50.
// Positions outside the table and numbers too large for an integer are covered too.
TEST_F(CellRendererTest, StyleIndexesWithoutAFormatRenderAsGeneral) {
  const std::string emptyEntry = styleOfId(std::nullopt);
  const std::string unknownId = styleOfId(99);
  const std::string builtInDate = styleOfId(14);
  for (std::string s : {emptyEntry, unknownId, std::string("1000"), std::string("-1"),
                        std::string("-99999"), std::string("123456789012345678901234567890")})
    EXPECT_EQ(render("1.50", std::nullopt, s), "1.5") << s;
  EXPECT_EQ(render("45000.75", std::nullopt, " " + builtInDate + " "), "03-15-23");
  EXPECT_EQ(render("1.50", std::nullopt, std::string()), "1.50");  // an empty "s" is no style
}

TEST_F(CellRendererTest, CustomFormatReplacesTheBuiltInOfTheSameId) {
  styles.numFmts[14] = "yyyy";
  EXPECT_EQ(render("45000", std::nullopt, styleOfId(14)), "2023");
}

// An integer outside the table falls back to general, but text that is no integer throws. A single
// blank is malformed, while an empty attribute counts as absent.
TEST_F(CellRendererTest, StyleIndexThatIsNotAnIntegerIsADataError) {
  styleOf("general");
  EXPECT_THROW(render("1", std::nullopt, "abc"), DataError);
  EXPECT_THROW(render("1", std::nullopt, "1.0"), DataError);
  EXPECT_THROW(render("1", std::nullopt, " "), DataError);
  EXPECT_THROW(render("1", std::nullopt, "1e3"), DataError);
  EXPECT_THROW(render("1", std::nullopt, "--1"), DataError);
}

TEST_F(CellRendererTest, EmptyCustomCodeFailsWithItsId) {
  const std::string empty = styleOf("");
  ASSERT_EQ(empty, "0");
  ASSERT_EQ(styles.cellXfs[0], 164);
  try {
    render("1", std::nullopt, empty);
    FAIL() << "no error";
  } catch (const XlsxValueError& error) {
    // Two blanks stand between "format" and "at" because the empty code is printed between them.
    EXPECT_STREQ(error.what(), "unknown format  at 164");
  }
  EXPECT_EQ(render("1", "s", empty), "second");  // only row 4 looks the style up
}

// Serial 45000.75 is 45000 days after 1899-12-30, which is 2023-03-15, plus three quarters of a
// day, 18:00. In a date code without am/pm, h:mm therefore shows 06:00 while hh:mm shows 18:00.
TEST_F(CellRendererTest, DatesByTheirDerivedTemplates) {
  const std::vector<RenderCase> cases = {
      {"mm-dd-yy", "45000.75", "03-15-23"},
      {"d-mmm-yy", "45000.75", "15-Mar-23"},
      {"h:mm am/pm", "45000.75", "06:00 PM"},
      {"m/d/yy h:mm", "45000.75", "03/15/23 06:00"},
      {"yyyy-mm-dd hh:mm:ss", "45000.75", "2023-03-15 18:00:00"},
      {"[$-409]mmmm d, yyyy;@", "45000.75", "March 15, 2023"},
      {"dddd, mmmm dd, yyyy", "45000.75", "15, March 15, 2023"},
      {"yyyy-mm-dd", "45000", "2023-03-15"},
      {"yyyy-mm-dd", "0.5", "12:00"},  // below 1: a time
      {"yyyy-mm-dd", "-1", "-1"},      // signed: the float test applies
      {"yyyy-mm-dd", "60", "1900-02-28"},
      {"yyyy-mm-dd", "61", "1900-03-01"},
      {"yyyy-mm-dd", "45000\n", "2023-03-15"},
      {"mm-dd-yy", "0.5", "12-30-99"},  // a built-in date code stays a date below 1
      {"mm-dd-yy", "-1", "12-29-99"},
      {"[red]0.00", "1.5", "1.5"},                // "red" is no date
      {" yyyy-mm-dd;@ ", "45000", "2023-03-15"},  // the printed text is trimmed
      {"\xC2\xA0yyyy\xE3\x80\x80", "45000", "2023"},
      {"yyyy \"hrs\"", "45000.75",
       "2023 \"06rs\""},  // a lone h is the twelve-hour hour, r and s stay
  };
  expectRendered(cases);
}

// The 1904 epoch lies 1462 days after 1899-12-30, so the same serial lands on 2027-03-16 rather
// than 2023-03-15.
TEST_F(CellRendererTest, DatesOfThe1904System) {
  CellRenderer renderer1904(sharedStrings, styles, true);
  CellText data;
  renderer1904.render("45000.75", std::nullopt, styleOf("yyyy-mm-dd hh:mm:ss"), data);
  EXPECT_EQ(data.view(), "2027-03-16 18:00:00");
  renderer1904.render("0", std::nullopt, styleOf("mm-dd-yy"), data);
  EXPECT_EQ(data.view(), "01-01-04");
}

// Only the fraction of a day counts, and a negative one goes back from midnight: -0.25 gives
// 18:00. A fraction so close to 1 that its seconds round to 86400 wraps to 00:00.
TEST_F(CellRendererTest, TimesDropWholeDays) {
  const std::vector<RenderCase> cases = {
      {"h:mm", "0.5", "12:00"},         {"h:mm", "0.7", "16:48"},
      {"h:mm", "1.75", "18:00"},        {"h:mm", "-0.25", "18:00"},
      {"h:mm", "0.999999999", "23:59"}, {"h:mm", "0.999999999999", "00:00"},
      {"[h]:mm:ss", "1.5", "12:00"},    {"mm:ss", "1E+3", "00:00"},
  };
  expectRendered(cases);
}

// General prints six decimals and drops trailing zeros, so -0.0000001 passes through -0.000000 to
// -0. A finite value stored with an exponent keeps all six: 1E-3 gives 0.001000. A plain fixed
// code sets its own decimals: 0.00 turns 2.5 into 2.50.
TEST_F(CellRendererTest, Floats) {
  const std::vector<RenderCase> cases = {
      {"general", "3.14159265", "3.141593"},
      {"general", "100", "100"},
      {"general", "-0.0000001", "-0"},
      {"general", "1E-3", "0.001000"},
      {"general", "1E+20", "100000000000000000000.000000"},
      {"general", " 7 ", "7"},
      {"general", "1e999", "inf"},
      {"0.00", "2.5", "2.50"},
      {"0.0", "2", "2.0"},
      {"0.0%", "0.256", "0.256"},
      {"0.00e+00", "12345", "12345.000000"},
      {"0.00;[red]-0.00", "1.5", "1.5000000000"},
      {"#,##0.00", "1234.5", "1234.5"},
      {"0.00%", "0.256", "0.256"},  // percentage: the stored text
      {"0%", "1E-3", "1E-3"},
      {"# ?/?", "1.5E-3", "1.5E-3"},
      {"# ?/?", "0.5", "0.5"},
      {"@", "12.50", "12.5"},
  };
  expectRendered(cases);
}

TEST_F(CellRendererTest, ScifloatAcceptsExponentsWithoutPlus) {
  renderer.scifloat = true;
  expectRendered({
      {"# ?/?", "1.5E-3", "0.001500"},
      {"# ?/?", "-2e5", "-200000.000000"},
      {"# ?/?", "1E+20", "1E+20"},  // the pattern has no plus sign in the exponent
      {"general", "1E+20", "100000000000000000000.000000"},
  });
}

// The type found for the value picks the template: yyyy-mm-dd with 0.75 is a time, being below 1,
// and so uses timeformat.
TEST_F(CellRendererTest, DateAndTimeTemplatesOfTheUser) {
  renderer.dateformat = "%Y/%m/%d";
  renderer.timeformat = "%H/%M/%S";
  expectRendered({
      {"mm-dd-yy", "45000.75", "2023/03/15"},
      {"yyyy-mm-dd hh:mm:ss", "45000.75", "2023/03/15"},
      {"h:mm", "0.75", "18/00/00"},
      {"yyyy-mm-dd", "0.75", "18/00/00"},
  });
  renderer.dateformat = " %d %B %f %z| ";  // given templates keep their blanks
  EXPECT_EQ(renderStyled("mm-dd-yy", "45000.75"), " 15 March 000000 | ");
  renderer.dateformat = "";  // empty: the derived template again
  EXPECT_EQ(renderStyled("mm-dd-yy", "45000.75"), "03-15-23");
}

// The value "float" is a switch, not a template. Values treated as times keep their form,
// including 0.75 under yyyy-mm-dd.
TEST_F(CellRendererTest, DateformatFloatTurnsDatesOnlyIntoNumbers) {
  renderer.dateformat = "float";
  expectRendered({
      {"mm-dd-yy", "45000.75", "45000.75"},
      {"yyyy-mm-dd", "45000", "45000"},
      {"h:mm", "0.75", "18:00"},
      {"yyyy-mm-dd", "0.75", "18:00"},
  });
}

// Ignoring goes by the type found for the value. Listing boolean and string leaves b and s cells
// unaffected: they still show TRUE and first.
TEST_F(CellRendererTest, IgnoredFormatTypesKeepTheStoredText) {
  renderer.ignore_formats = {"date", "boolean", "string"};
  expectRendered({
      {"mm-dd-yy", "45000.75", "45000.75"},
      {"h:mm", "0.75", "18:00"},
      {"general", "1.50", "1.5"},
  });
  EXPECT_EQ(render("1", "b", std::nullopt), "TRUE");
  EXPECT_EQ(render("0", "s", std::nullopt), "first");
  renderer.ignore_formats = {"float", "time"};
  EXPECT_EQ(render("1.50", "n", std::nullopt), "1.50");
  EXPECT_EQ(renderStyled("h:mm", "0.75"), "0.75");
  EXPECT_EQ(renderStyled("general", "abc"), "abc");  // not rendered, so not read as a number
  renderer.ignore_formats = {"Date"};                // names compare exactly
  EXPECT_EQ(renderStyled("mm-dd-yy", "45000.75"), "03-15-23");
}

// The template replaces the decimals of a fixed code, so 0.00 shows 2.5 as 2.500, and also serves
// exponent values, where 0.0015 rounds to 0.002. An empty template counts as none.
TEST_F(CellRendererTest, FloatformatForExponentsAndFixedCodes) {
  renderer.floatformat = "%.3f";
  expectRendered({
      {"general", "1.5E-3", "0.002"},
      {"general", "2.5", "2.5"},  // "general" never uses the template
      {"0.00", "2.5", "2.500"},
      {"#,##0.00", "2.5", "2.5"},
  });
  renderer.floatformat = "%.2e";
  EXPECT_EQ(renderStyled("general", "1.5E-3"), "1.50e-03");
  renderer.floatformat = "";
  EXPECT_EQ(renderStyled("0.00", "2.5"), "2.50");
}

// A template with two directives can be assigned and is refused only on use. Plain general values
// and dates do not need it; fixed codes and exponent values do.
TEST_F(CellRendererTest, RefusedFloatformatFailsOnlyWhenAValueNeedsIt) {
  renderer.floatformat = "%f %f";
  EXPECT_EQ(renderStyled("general", "2.5"), "2.5");
  EXPECT_EQ(renderStyled("mm-dd-yy", "45000"), "03-15-23");
  EXPECT_THROW(renderStyled("0.00", "2.5"), XlsxValueError);
  EXPECT_THROW(renderStyled("general", "1E-3"), XlsxValueError);
}

// What a code prints grows with it: up to the bound a cell shows it all, beyond it the
// value is refused rather than printed, unless the user's template or the value's form
// leaves the code's text out.
TEST_F(CellRendererTest, CodesPrintAtMostTheirBound) {
  const std::size_t bound = NumberFormat::kMaxRenderedCode;
  const std::string longestDecimals = "0." + std::string(bound - 2, '0');
  std::string longestDate, longestDateShown;
  // Each yyyy takes four characters and prints four digits, so code and output both end at the
  // bound. The bound must be a multiple of 4, or the extra y below would not exceed it.
  for (std::size_t i = 0; i < bound / 4; ++i) {
    longestDate += "yyyy";
    longestDateShown += "2023";
  }
  EXPECT_EQ(renderStyled(longestDecimals, "2"), "2." + std::string(bound - 2, '0'));
  EXPECT_EQ(renderStyled(longestDate, "45000"), longestDateShown);
  const std::string tooManyDecimals = longestDecimals + "0";
  const std::string tooLongDate = longestDate + "y";
  for (const std::string& code : {tooManyDecimals, tooLongDate}) {
    try {
      renderStyled(code, "45000");
      ADD_FAILURE() << "no error for a code of " << code.size() << " characters";
    } catch (const XlsxValueError& error) {
      EXPECT_STREQ(error.what(),
                   "Error: number format longer than 1000 characters, too long to render.");
    }
  }
  // With scifloat, 1E-3 prints with six decimals whatever the code says, so the code's long run of
  // zeros does not matter.
  renderer.scifloat = true;
  EXPECT_EQ(renderStyled(tooManyDecimals, "1E-3"), "0.001000");
  renderer.floatformat = "%.1f";
  EXPECT_EQ(renderStyled(tooManyDecimals, "2"), "2.0");
  renderer.dateformat = "%Y";
  EXPECT_EQ(renderStyled(tooLongDate, "45000"), "2023");
}

TEST_F(CellRendererTest, ProcessLocaleChangesNoSeparatorAndNoName) {
  // Copied into a string at once, because a later setlocale call may overwrite the buffer it
  // points to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const test::TempDir localeDir;
  ASSERT_TRUE(setGermanLocale(localeDir)) << "de_DE.UTF-8 is neither installed nor compiled";
  // Without a decimal comma in force, the checks below would pass without proving anything.
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
  renderer.floatformat = "%.2f";
  // Results are collected while the German locale is active and compared once it is restored.
  // Output that followed the locale would read 2,50 or März.
  const std::string fixed = renderStyled("0.00", "2.5");
  const std::string trimmed = renderStyled("general", "2.5");
  const std::string date = renderStyled("[$-409]mmmm d, yyyy h:mm am/pm", "45000.75");
  const std::string time = renderStyled("h:mm", "0.5");
  renderer.dateformat = "%A %b %p";
  const std::string given = renderStyled("mm-dd-yy", "45000.75");
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(fixed, "2.50");
  EXPECT_EQ(trimmed, "2.5");
  EXPECT_EQ(date, "March 15, 2023 06:00 PM");
  EXPECT_EQ(time, "12:00");
  EXPECT_EQ(given, "Wednesday Mar PM");
}

// Unreadable numbers and dates out of range share one error. 3000000 lies past 2958465, the serial
// of 9999-12-31, and -700000 lies before -693593, the serial of 0001-01-01.
TEST_F(CellRendererTest, ValuesThatAreNoNumberStopTheConversion) {
  const std::vector<RenderCase> cases = {
      {"0.000", "1,5"},  // passes the float test, is no number
      {"general", "abc"},      {"@", "text"},     {"mm-dd-yy", "#N/A"},
      {"mm-dd-yy", "3000000"},                                              // beyond 9999
      {"mm-dd-yy", "1e999"},   {"h:mm", "1e999"}, {"mm-dd-yy", "-700000"},  // before year 1
  };
  for (const RenderCase& c : cases) {
    try {
      renderStyled(c.code, c.text);
      ADD_FAILURE() << c.code << " / " << c.text << ": no error";
    } catch (const XlsxValueError& error) {
      EXPECT_STREQ(error.what(), "Error: potential invalid date format.")
          << c.code << " / " << c.text;
    }
  }
  EXPECT_THROW(render("abc", "n", std::nullopt), XlsxValueError);
}

}  // namespace
}  // namespace gridwain
