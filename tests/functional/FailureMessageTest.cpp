// What the command prints for each kind of failure: the error kinds keep their texts;
// every other failure names the workbook, the part, the sheet and the cell it knows of.
#include <gtest/gtest.h>

#include <functional>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::stringRow;
using test::worksheet;
using test::XlsxBuilder;

// Checks the exact text the command prints when it fails. Each table entry starts from the same
// one-sheet workbook, alters its parts before the archive is written or its bytes afterwards, and
// gives the options and the two expected streams. One parametrized test runs the entries through
// the command and expects status 1 throughout. A separate test covers a missing input and an
// output that cannot be opened.
struct MessageCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters and digits.
  const char* kind;
  std::function<void(XlsxBuilder&)> change;  // made to a one-sheet workbook "Sheet1"
  std::vector<std::string> options;          // before book.xlsx
  std::string err;
  // Rows finished before the failure are still printed, so a fault in row 2 expects "a\n" from row
  // 1. The failing row itself adds nothing, even when its first cell was fine.
  std::string out = "";
  std::function<void(const std::string&)> damage = nullptr;  // to the written archive
};

// GoogleTest finds this through the argument's namespace, so it must stay beside MessageCase.
// Without it a parameter would be shown as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.kind;
}

// Cases replace, remove and damage the sheet under this name, so it must match the name that
// minimal() gives its first sheet.
const std::string kSheet = "xl/worksheets/sheet1.xml";

std::vector<MessageCase> messageCases() {
  // The inner lambda holds its own copy of the text, because it is called long after the argument
  // has gone.
  auto sheetBody = [](std::string body) {
    return [body](XlsxBuilder& b) { b.replace(kSheet, worksheet(body)); };
  };
  // Entries without a change use the plain workbook and fail through their options or through
  // damage. In MalformedWorkbookPart the two opening tags take 10 and 8 characters, so column 20,
  // counted from zero, lies just past the "</" of the closing tag that does not match.
  return {
      {"MalformedSheet",
       sheetBody(stringRow(1, {"a"}) + R"(<row r="2"><c r="A2" t="str"><v>x</c></row>)"),
       {},
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": line 1, column 303: "
       "mismatched tag\n",
       "a\n"},
      {"MalformedWorkbookPart",
       [](XlsxBuilder& b) { b.replace("xl/workbook.xml", "<workbook><sheets></workbook>"); },
       {},
       "gridwain: book.xlsx: xl/workbook.xml: line 1, column 20: mismatched tag\n"},
      {"DamagedSheetMember",
       nullptr,
       {},
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cannot read the archive "
       "member: Zlib error: data error\n",
       "",
       [](const std::string& path) { test::damageMemberData(path, kSheet); }},
      {"UnusableStyleIndex",
       sheetBody(R"(<row r="1"><c r="C1" s="x"><v>1</v></c></row>)"),
       {},
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cell C1: style index "
       "\"x\" is not an integer\n"},
      {"UnencodableCharacter",
       sheetBody(stringRow(1, {"a"}) + stringRow(2, {std::string(39, 'x'), "\xe2\x82\xac"})),
       {"-c", "latin1"},
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cell B2: the character "
       "U+20AC has no "
       "representation in latin1\n",
       "a\n"},
      {"UnencodableSheetName",
       [](XlsxBuilder& b) {
         // Replaces the caller's whole builder through the reference, since the name is set when
         // the sheets are given. Latin-1 has the é but not the euro sign, so the message names
         // U+20AC.
         b = XlsxBuilder::withSheets({{"Caf\xc3\xa9 \xe2\x82\xac", stringRow(1, {"a"})}});
       },
       {"-a", "-c", "latin1"},
       "gridwain: book.xlsx: sheet \"Caf\xc3\xa9 \xe2\x82\xac\": the character U+20AC has no "
       "representation in latin1\n"},
      {"RecordTheQuotingCannotWrite",
       sheetBody(stringRow(1, {"a"}) + stringRow(2, {"b,c"})),
       {"-q", "none"},
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": the field 'b,c' needs "
       "quoting, which the "
       "quoting mode none forbids\n",
       "a\n"},
      {"InvalidSheetPattern",
       nullptr,
       {"-a", "-I("},
       "gridwain: book.xlsx: invalid pattern '(': missing closing parenthesis at offset 1\n"},
      {"UnknownEncoding",
       nullptr,
       {"-c", "bogus"},
       "gridwain: book.xlsx: unknown output encoding 'bogus' (gridwain --print-encodings lists the "
       "accepted names)\n"},
      // The error kinds keep their texts.
      {"SheetIndexNotFound",
       nullptr,
       {"-s", "5"},
       "Sheet with index 5 not found or can't be handled\n"
       "book.xlsx: its one sheet is 1 \"Sheet1\"\n\n"},
      {"SheetPartNotFound",
       [](XlsxBuilder& b) { b.remove(kSheet); },
       {},
       "Sheet 1 not found\n"
       "book.xlsx: sheet \"Sheet1\": its relationship names the part xl/worksheets/sheet1.xml, "
       "which the archive lacks\n\n"},
      {"SheetNameNotFound",
       nullptr,
       {"-n", "Other"},
       "Sheet 'Other' not found\nbook.xlsx: its one sheet is 1 \"Sheet1\"\n"},
      // The error kinds of a cell name where they arose on a line of their own.
      {"InvalidDateValue",
       sheetBody(R"(<row r="1"><c r="A1" s="1"><v>x</v></c></row>)"),
       {},
       "Error: potential invalid date format.\n"
       "book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cell A1\n\n"},
  };
}

class FailureMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessages, NameWhatFailedInOneStyle) {
  const MessageCase& c = GetParam();
  test::TempDir dir;
  XlsxBuilder book = XlsxBuilder::minimal({stringRow(1, {"a"})});
  // An empty std::function throws when called, so entries that leave the step out are passed over.
  if (c.change) c.change(book);
  std::string path = book.write(dir.file("book.xlsx"));
  // Has to follow the write, as it spoils bytes of the finished archive.
  if (c.damage) c.damage(path);
  std::vector<std::string> args = c.options;
  args.push_back("book.xlsx");
  // Running inside the directory lets the messages say "book.xlsx" and not a temporary path that
  // differs between runs.
  auto result = test::runGridwain(args, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureMessages, ::testing::ValuesIn(messageCases()),
                         [](const auto& info) { return std::string(info.param.kind); });

// Can share its suite name with the parametrized tests because those are registered with the
// prefix "Kinds/".
TEST(FailureMessages, AnInputOutsideAWorkbookIsNamedAsGiven) {
  test::TempDir dir;
  auto result = test::runGridwain({"missing.xlsx"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Invalid xlsx file: missing.xlsx\nmissing.xlsx: no such file\n\n");
  // The input is sound this time, so the failure can come from nothing but the output path, whose
  // folder does not exist.
  XlsxBuilder::minimal({stringRow(1, {"a"})}).write(dir.file("book.xlsx"));
  auto output = test::runGridwain({"book.xlsx", "no/such/dir/out.csv"}, dir.path());
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.err,
            "gridwain: book.xlsx: cannot open no/such/dir/out.csv: No such file or directory\n");
}

}  // namespace
}  // namespace gridwain
