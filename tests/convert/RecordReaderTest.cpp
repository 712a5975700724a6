// The row reader: the records a conversion writes, without the CSV text. Written through
// the CSV writer they give exactly the converter's output, whatever the options.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "gridwain/gridwain.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

// Quotes, a line break and a delimiter in the texts; a gap row; a merged range over a
// row of its own; cells of differing widths.
const std::string kData = test::stringRow(1, {"name", "say \"hi\"", "a,b"}) +
                          test::stringRow(2, {"line\nbreak", "", ""}) +
                          test::stringRow(5, {"after a gap"}) +
                          test::stringRow(6, {"", "", "", "wide"});
const std::string kMerged =
    test::worksheet(test::stringRow(1, {"top", "", "x"}) + test::stringRow(2, {"", "", "y"}), "",
                    "<mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells>");

std::string bookPath() {
  static const std::string path =
      test::XlsxBuilder::withSheets(
          {{"Data", kData}, {"Hidden", kData, "state=\"hidden\""}, {"Merged", ""}})
          .replace("xl/worksheets/sheet3.xml", kMerged)
          .writeTemp();
  return path;
}

// The records of `sheet`, written by the CSV writer as the converter sets it up.
std::string recordsAsCsv(const ConverterOptions& options, int sheet) {
  std::ostringstream text;
  OutputSink sink(text);
  CsvWriter writer(sink, options.delimiter, options.quoting, options.lineterminator);
  Gridwain(bookPath(), options)
      .readRecords(
          sheet, [&](const std::vector<std::string_view>& fields) { writer.writeRecord(fields); });
  sink.close();
  return text.str();
}

std::string converted(const ConverterOptions& options, int sheet) {
  std::ostringstream text;
  Gridwain(bookPath(), options).convert(text, sheet);
  return text.str();
}

TEST(RecordReader, RecordsThroughTheCsvWriterAreTheConvertersOutput) {
  auto with = [](auto change) {
    ConverterOptions options;
    change(options);
    return options;
  };
  const std::pair<const char*, ConverterOptions> cases[] = {
      {"defaults", {}},
      {"skip empty lines and columns", with([](ConverterOptions& o) {
         o.skip_empty_lines = true;
         o.skip_trailing_columns = true;
       })},
      {"merged cells", with([](ConverterOptions& o) { o.merge_cells = true; })},
      {"escaped, all quoted", with([](ConverterOptions& o) {
         o.escape_strings = true;
         o.quoting = Quoting::all;
         o.delimiter = ";";
       })},
  };
  for (const auto& [name, options] : cases)
    for (int sheet : {1, 3}) {
      SCOPED_TRACE(std::string(name) + ", sheet " + std::to_string(sheet));
      std::string expected = converted(options, sheet);
      EXPECT_NE(expected, "");
      EXPECT_EQ(recordsAsCsv(options, sheet), expected);
    }
}

TEST(RecordReader, EverySheetIsAnnouncedBeforeItsRecords) {
  for (bool exclude_hidden : {false, true}) {
    ConverterOptions options;
    options.exclude_hidden_sheets = exclude_hidden;
    std::vector<std::string> seen;
    Gridwain(bookPath(), options)
        .readRecords(
            0,
            [&](const std::vector<std::string_view>& fields) {
              seen.push_back(std::to_string(fields.size()));
            },
            [&](const SheetInfo& sheet) { seen.push_back(sheet.name + " " + sheet.state); });
    // No dimension: each record is as wide as its last cell; the gap rows are empty.
    std::vector<std::string> data_widths = {"3", "1", "0", "0", "1", "4"};
    std::vector<std::string> expected = {"Data visible"};
    expected.insert(expected.end(), data_widths.begin(), data_widths.end());
    if (!exclude_hidden) {
      expected.push_back("Hidden hidden");
      expected.insert(expected.end(), data_widths.begin(), data_widths.end());
    }
    expected.insert(expected.end(), {"Merged visible", "3", "3"});
    EXPECT_EQ(seen, expected);
  }
}

TEST(RecordReader, AFailureOfTheHandlerEndsTheReading) {
  int calls = 0;
  Gridwain book(bookPath());
  EXPECT_THROW(book.readRecords(1,
                                [&](const std::vector<std::string_view>&) {
                                  if (++calls == 2) throw std::runtime_error("enough");
                                }),
               std::runtime_error);
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(book.readRecords(9, [](const std::vector<std::string_view>&) {}), XlsxValueError);
}

}  // namespace
}  // namespace gridwain
