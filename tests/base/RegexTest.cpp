/*
 * Checks that a match may be held to the start of the subject or searched for anywhere, that a
 * pattern which does not compile throws from the constructor, and that a compiled one still works
 * after a move.
 */
#include "base/Regex.h"

#include <gtest/gtest.h>

#include "gridwain/gridwain.h"

namespace gridwain {
namespace {

struct Case {
  const char* pattern;
  std::string subject;
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show pattern and subject.
void PrintTo(const Case& c, std::ostream* os) {
  *os << "/" << c.pattern << "/ on \"" << c.subject << "\"";
}

class MatchAtStartCases : public ::testing::TestWithParam<Case> {};

TEST_P(MatchAtStartCases, AnchoredAtTheStartOnly) {
  EXPECT_EQ(Regex(GetParam().pattern).matchesAtStart(GetParam().subject), GetParam().matches);
}

// "$" also matches before a final newline, so "a$" takes "a\n" but not "a\nb". In the two-byte
// case "." must take a whole character: one byte of it would leave "$" short of the end.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchAtStartCases,
    ::testing::Values(Case{"Data", "Database", true}, Case{"Data", "OldData", false},
                      Case{"Old", "Data_Old", false}, Case{"x*", "anything", true},
                      Case{"x*", "", true}, Case{"a$", "a\n", true}, Case{"a$", "a\nb", false},
                      Case{"^.*$", "a\nb", false}, Case{"^.*$", "", true},
                      Case{"data", "Data", false}, Case{"S(heet)?[0-9]+|Summary", "Summary", true},
                      Case{"\xc3\xa9.$", "\xc3\xa9\xc3\xa8", true},
                      Case{"[^a]", "\xc3\xa9", true}));

TEST(Regex, SearchFindsTheFirstMatchAnywhere) {
  Regex regex("b+");
  // The pair is start and one past the end: the b's stand at 2 to 4, giving 2 and 5.
  EXPECT_EQ(regex.search("aabbbcb"), std::make_pair(std::size_t{2}, std::size_t{5}));
  EXPECT_EQ(regex.search("aaa"), std::nullopt);
}

TEST(Regex, InvalidPatternIsADataErrorNamingIt) {
  for (const char* pattern : {"(", "[a-", "*a", "a{2,1}"}) {
    try {
      Regex regex(pattern);
      ADD_FAILURE() << "compiled: " << pattern;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos) << e.what();
    }
  }
}

TEST(Regex, MovedRegexStillMatches) {
  Regex original("ab");
  Regex moved(std::move(original));
  EXPECT_TRUE(moved.matchesAtStart("abc"));
}

}  // namespace
}  // namespace gridwain
