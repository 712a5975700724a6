// The command-line guide's options table follows the parser's own table, row for row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "options/GridwainCommand.h"

namespace gridwain {
namespace {

const std::string kBegin = "<!-- options-table -->";
const std::string kEnd = "<!-- /options-table -->";

// Strips spaces alone, so a tab stays in the cell. The early return keeps npos out of substr when
// the cell is blank or empty.
std::string trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row "| a | b |".
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> result;
  // The first bar is dropped so that no empty cell leads the row. getline gives nothing after a
  // bar that ends the line, so "| a | b |" yields two cells, but a space after the last bar would
  // add a third, empty one.
  std::istringstream stream(row.substr(1));
  for (std::string cell; std::getline(stream, cell, '|');)
    result.push_back(trim(cell));
  return result;
}

// The texts between backticks: "`-a`, `--all`" gives -a and --all.
std::vector<std::string> codeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  for (std::size_t open = cell.find('`'); open != std::string::npos;
       open = cell.find('`', open + 1)) {
    std::size_t close = cell.find('`', open + 1);
    spans.push_back(cell.substr(open + 1, close - open - 1));
    // Moving on to the closing backtick makes the next search start behind it, so the ", " between
    // two spans is not taken for a span.
    open = close;
  }
  return spans;
}

std::vector<std::string> tableRows(const std::string& guide) {
  // Both markers must be in the guide, because the length of the slice is computed from their
  // positions. The test checks this before it calls.
  std::size_t begin = guide.find(kBegin), end = guide.find(kEnd);
  std::vector<std::string> rows;
  std::istringstream lines(guide.substr(begin + kBegin.size(), end - begin - kBegin.size()));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("|")) rows.push_back(line);
  return rows;
}

TEST(OptionsTableDocTest, ListsEveryOptionWithItsWordsValueAndHelp) {
  auto docPath = std::filesystem::path(GRIDWAIN_SOURCE_DIR) / "docs/command-line.md";
  std::ifstream in(docPath);
  std::stringstream content;
  content << in.rdbuf();
  std::string guide = content.str();
  // A guide that could not be opened reads as empty text and ends here too. FAIL leaves the test,
  // so tableRows does not run without its markers.
  if (guide.find(kBegin) == std::string::npos || guide.find(kEnd) == std::string::npos)
    FAIL() << "no options table in " << docPath;

  std::vector<std::string> rows = tableRows(guide);
  const std::vector<OptionSpec>& options = gridwainCommand().options;
  // This has to be an ASSERT, since the loop indexes rows[i + 2]. Three options need five rows.
  ASSERT_EQ(rows.size(), options.size() + 2);  // a header and its separator first
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionSpec& option = options[i];
    SCOPED_TRACE(option.longWord);
    std::vector<std::string> row = cells(rows[i + 2]);
    ASSERT_EQ(row.size(), 4u) << rows[i + 2];
    std::vector<std::string> words;
    // A zero character stands for no short word. The short word comes first, so 'a' with "all"
    // expects -a and then --all, in that order.
    if (option.shortWord != '\0') words.push_back(std::string("-") + option.shortWord);
    words.push_back("--" + option.longWord);
    EXPECT_EQ(codeSpans(row[0]), words);
    // A list option shows its value name followed by " ...", so a name N must read "N ..." in the
    // guide.
    EXPECT_EQ(row[1],
              option.kind == OptionKind::list ? option.valueName + " ..." : option.valueName);
    EXPECT_EQ(row[3], option.help);
  }
}

}  // namespace
}  // namespace gridwain
