// Options added to the command must not change what an abbreviation that was valid
// before means: every prefix of every original long option resolves as it did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridwain/errors.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"

namespace gridwain {
namespace {

// The long options of the first release, as users may have abbreviated them.
const std::vector<std::string> kOriginalLongOptions = {"help",
                                                       "version",
                                                       "all",
                                                       "outputencoding",
                                                       "delimiter",
                                                       "hyperlinks",
                                                       "escape",
                                                       "no-line-breaks",
                                                       "exclude_sheet_pattern",
                                                       "dateformat",
                                                       "timeformat",
                                                       "floatformat",
                                                       "sci-float",
                                                       "include_sheet_pattern",
                                                       "exclude_hidden_sheets",
                                                       "ignore-formats",
                                                       "lineterminator",
                                                       "merge-cells",
                                                       "sheetname",
                                                       "ignoreempty",
                                                       "skipemptycolumns",
                                                       "sheetdelimiter",
                                                       "quoting",
                                                       "sheet"};

// What `prefix` meant among the original options: the option it named, or none.
std::optional<std::string> originalMeaning(const std::string& prefix) {
  // Options that begin with the prefix without being equal to it.
  std::vector<std::string> candidates;
  for (const std::string& option : kOriginalLongOptions) {
    // A whole word wins whatever else was collected: for "sheet", sheetname and sheetdelimiter are
    // already candidates when the last entry matches exactly. Leaving this out would make "sheet"
    // ambiguous.
    if (option == prefix) return option;
    if (option.starts_with(prefix)) candidates.push_back(option);
  }
  // A single candidate is the meaning. "sheetn" gives sheetname, whereas "e" fits escape and the
  // two exclude options and so gives none.
  if (candidates.size() == 1) return candidates.front();
  return std::nullopt;
}

// Tries each prefix of each original option, from one letter to the full word, on the present
// command table. A new option fails the test if it makes an old abbreviation ambiguous or takes it
// over.
TEST(OptionPrefixTest, EveryOnceValidAbbreviationMeansTheSameOption) {
  // One parser serves all lookups; only its search for long options is used, and no command line
  // is parsed.
  OptionParser parser(gridwainCommand());
  for (const std::string& option : kOriginalLongOptions) {
    // Starts at 1 because an empty prefix would match each option, and includes the full length so
    // that the complete words are tested as well.
    for (std::size_t length = 1; length <= option.size(); ++length) {
      std::string prefix = option.substr(0, length);
      std::optional<std::string> meaning = originalMeaning(prefix);
      // An abbreviation that was ambiguous had no meaning to keep, so new options may change what
      // happens to it.
      if (!meaning) continue;
      SCOPED_TRACE("--" + prefix);
      try {
        // Compared with the meaning and not with `option`: the first five letters of sheetname
        // spell "sheet", which names another option. Both words are written without the leading
        // hyphens.
        EXPECT_EQ(parser.longOption(prefix).longWord, *meaning);
      } catch (const UsageError& error) {
        // A prefix that no longer resolves throws; catching it here records the parser's message
        // and lets the loop go on to find the others.
        ADD_FAILURE() << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace gridwain
