// Real workbooks from many producers: every one converts or fails cleanly, and the
// command prints exactly the expected text for each of the recorded option sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "gridwain/gridwain.h"
#include "options/FailureReport.h"
#include "support/Corpus.h"
#include "support/Process.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::kCorpusDir;
const std::string kExpected = GRIDWAIN_EXPECTED_DIR;
const std::string kDepartures =
    std::string(GRIDWAIN_SOURCE_DIR) + "/tests/functional/corpus-departures";

std::string testName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The corpus is walked in a few shards rather than one test per workbook: starting a
// sanitized test process per workbook cost more than converting it.
constexpr int kShards = 4;

std::vector<std::string> shardOf(const std::vector<std::string>& all, int shard) {
  std::vector<std::string> part;
  for (std::size_t i = static_cast<std::size_t>(shard); i < all.size(); i += kShards)
    part.push_back(all[i]);
  return part;
}

class CorpusWorkbooks : public ::testing::TestWithParam<int> {};

// In-process, so that the sanitizers of a test build watch every byte of it.
TEST_P(CorpusWorkbooks, ConvertEverySheetOrFailCleanly) {
  for (const std::string& file : shardOf(test::corpusWorkbooks(), GetParam())) {
    SCOPED_TRACE(file);
    for (bool extras : {false, true}) {
      ConverterOptions options;
      options.merge_cells = extras;
      options.hyperlinks = extras;
      options.escape_strings = extras;
      std::ostringstream out;
      refusedCleanly([&] {
        Gridwain book(kCorpusDir + "/" + file, options);
        book.convert(out, 0);
      });
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusWorkbooks, ::testing::Range(0, kShards));

struct Expectation {
  std::string file, set, status, stderr_line, stdout_path;
};

// Rows of a table in the layout of the recorded outputs' expected.tsv; stdout paths are
// made relative to the table's own folder.
std::vector<Expectation> readExpectations(const std::string& folder) {
  std::vector<Expectation> rows;
  std::ifstream in(folder + "/expected.tsv");
  if (!in) throw std::runtime_error("no expectations at " + folder);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');)
      fields.push_back(field);
    fields.resize(5);
    if (!fields[4].empty()) fields[4] = folder + "/" + fields[4];
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  return rows;
}

// The recorded outputs, except where they keep a fault that the converter mends (member
// names stored with backslashes, a workbook that yields no sheet reported as a success):
// there the departures table says what it does instead.
std::vector<Expectation> expectations() {
  std::vector<Expectation> rows = readExpectations(kExpected);
  std::vector<Expectation> departures = readExpectations(kDepartures);
  for (Expectation& row : rows)
    for (const Expectation& departure : departures)
      if (departure.file == row.file && departure.set == row.set) row = departure;
  return rows;
}

const std::map<std::string, std::vector<std::string>> kOptionSets = {
    {"sheet1", {}},
    {"all", {"-a"}},
    {"all-merge-links-escape", {"-a", "--merge-cells", "--hyperlinks", "-e"}},
    {"all-overrides",
     {"-a", "-i", "--skipemptycolumns", "-q", "nonnumeric", "-f", "%Y/%m/%d %H:%M:%S", "-t",
      "%H.%M.%S", "--floatformat", "%.4f"}},
};

void expectRecordedOutput(const Expectation& e) {
  SCOPED_TRACE(e.file + " [" + e.set + "]");
  std::vector<std::string> args = kOptionSets.at(e.set);
  args.push_back(e.file);
  test::ProcessResult run = test::runGridwain(args, kCorpusDir, 120);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(std::to_string(run.status), e.status);
  std::string want = e.stdout_path.empty() ? "" : test::readFile(e.stdout_path);
  EXPECT_TRUE(run.out == want) << "standard output differs from " << e.stdout_path;
  if (!e.stderr_line.empty() && e.stderr_line != "other failure") {
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), e.stderr_line);
  }
}

class CorpusExpectations : public ::testing::TestWithParam<std::string> {};

// One test per option set, each running the command on every workbook of the corpus.
TEST_P(CorpusExpectations, MatchTheRecordedOutput) {
  std::size_t checked = 0;
  for (const Expectation& e : expectations()) {
    if (e.set != GetParam()) continue;
    expectRecordedOutput(e);
    ++checked;
  }
  EXPECT_GT(checked, 0u) << "no recorded output for the option set";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusExpectations,
                         ::testing::Values("sheet1", "all", "all-merge-links-escape",
                                           "all-overrides"),
                         [](const auto& info) { return testName(info.param); });

}  // namespace
}  // namespace gridwain
