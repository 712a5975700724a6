// Whole workbooks converted with chunk seams after every row write exactly what one
// thread writes, and fail exactly as it fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "support/Corpus.h"
#include "support/ScannerDifferential.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

// The option sets that change what a seam must carry: none, the skips, and the ones that
// keep a sheet on one thread.
std::vector<ConverterOptions> optionSets() {
  ConverterOptions plain;
  ConverterOptions skipping;
  skipping.skip_empty_lines = true;
  skipping.skip_trailing_columns = true;
  ConverterOptions filling;
  filling.merge_cells = true;
  filling.hyperlinks = true;
  filling.escape_strings = true;
  return {plain, skipping, filling};
}

constexpr int kShards = 4;

class ChunkedCorpus : public ::testing::TestWithParam<int> {};

TEST_P(ChunkedCorpus, EveryWorkbookConvertsAsOnOneThread) {
  std::vector<std::string> all = test::corpusWorkbooks();
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += kShards) {
    SCOPED_TRACE(all[i]);
    for (const ConverterOptions& options : optionSets()) {
      test::WorkbookChunkOutcomes outcomes =
          test::workbookChunkOutcomes(test::kCorpusDir + "/" + all[i], options);
      EXPECT_EQ(outcomes.seamed, outcomes.whole);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ChunkedCorpus, ::testing::Range(0, kShards));

std::string manyRows(int count) {
  std::string body;
  for (int r = 1; r <= count; ++r)
    body += test::stringRow(r, {"row " + std::to_string(r), "", std::to_string(r * 7)});
  return body;
}

// A member whose data fails to inflate partway: the records before the failure, then the
// same failure, however far the chunks were read ahead.
TEST(ChunkedWorkbook, DamagedMemberFailsAsOnOneThread) {
  std::string path = test::XlsxBuilder::minimal({manyRows(20000)}).writeTemp();
  test::damageMemberData(path, "xl/worksheets/sheet1.xml");
  test::WorkbookChunkOutcomes outcomes = test::workbookChunkOutcomes(path, {});
  EXPECT_EQ(outcomes.seamed, outcomes.whole);
  EXPECT_NE(outcomes.whole.find("\nfailure: "), std::string::npos);
}

TEST(ChunkedWorkbook, SheetsAfterAChunkedOneConvertAsOnOneThread) {
  std::string path =
      test::XlsxBuilder::minimal({manyRows(3000), manyRows(2), manyRows(500)}).writeTemp();
  test::WorkbookChunkOutcomes outcomes = test::workbookChunkOutcomes(path, {});
  EXPECT_EQ(outcomes.seamed, outcomes.whole);
  EXPECT_NE(outcomes.whole.find("row 3000"), std::string::npos);
}

}  // namespace
}  // namespace gridwain
