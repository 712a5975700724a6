// The hand-written classification of number-format codes against the patterns it
// replaces, run through PCRE2 as the reference: the same answer on every code of the
// shared corpus, on the built-in codes and on random short codes; and one pass over codes
// on which the patterns backtrack without end.
#include "tables/Formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/Regex.h"
#include "support/Corpus.h"
#include "tables/Styles.h"

namespace gridwain {
namespace {

// Forces the general path: the patterns themselves.
void expectSameAsThePatterns(std::string_view code) {
  static const Regex dateLetters(R"(.*[hsmdyY])");
  static const Regex bracketedDateLetters(R"(.*\[.*[dmhys].*\])");
  static const Regex localeTag(R"(\[\$\-[A-z0-9]*\])");
  EXPECT_EQ(isDateOrTimeCode(code),
            dateLetters.matchesAtStart(code) && !bracketedDateLetters.matchesAtStart(code))
      << "code: " << code;
  EXPECT_EQ(localeTagSpan(code), localeTag.search(code)) << "code: " << code;
}

TEST(FormatClassification, SameAsThePatternsOnEveryCorpusCode) {
  std::size_t codes = 0;
  for (const auto& [workbook, xml] : test::corpusStylesParts()) {
    Styles styles;
    try {
      styles.parse(textSource(xml));
    } catch (const std::exception&) {
      continue;  // a damaged part: the corpus test covers how it fails
    }
    for (const auto& [id, code] : styles.numFmts) {
      SCOPED_TRACE(workbook);
      expectSameAsThePatterns(code);
      ++codes;
    }
  }
  EXPECT_GT(codes, 100u);  // the corpus holds a few hundred custom codes
}

TEST(FormatClassification, SameAsThePatternsOnTheBuiltInCodes) {
  for (const auto& [id, code] : STANDARD_FORMATS)
    expectSameAsThePatterns(code);
  for (const auto& [code, type] : FORMATS)
    expectSameAsThePatterns(code);
}

// Every short code over the characters the rules look at, and a few they do not.
TEST(FormatClassification, SameAsThePatternsOnRandomShortCodes) {
  const std::string alphabet = "[]$-dmhsyYaAz_^`\\0;@.\"\n #";
  std::mt19937 random(20);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size());
  for (int i = 0; i < 200000; ++i) {
    std::string code;
    for (std::size_t n = length(random); n > 0; --n) {
      std::size_t at = pick(random);
      code += at < alphabet.size() ? std::string(1, alphabet[at]) : "\xC3\xA9";
    }
    expectSameAsThePatterns(code);
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Codes on which the patterns backtrack (or stop at PCRE2's match limit) get their answer
// in one pass, whatever their length.
TEST(FormatClassification, LongCodesNeedOnePass) {
  struct Case {
    std::string code;
    bool dateOrTime;
    std::optional<std::pair<std::size_t, std::size_t>> tag;
  };
  const std::size_t n = std::size_t{1} << 20;
  const std::vector<Case> cases = {
      {"]" + std::string(250, '[') + std::string(250, 'd'), true, std::nullopt},
      {"]" + std::string(n, '[') + std::string(n, 'd'), true, std::nullopt},
      {std::string(n, '[') + std::string(n, 'd') + "]", false, std::nullopt},
      {std::string(n, 'y') + "\n[d]", true, std::nullopt},
      {"[$-" + std::string(n, 'a'), false, std::nullopt},
      {"[$-" + std::string(n, ']') + "$", false, std::pair<std::size_t, std::size_t>{0, n + 3}},
      {repeated("[$-", n), false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDateOrTimeCode(c.code), c.dateOrTime) << c.code.substr(0, 20);
    EXPECT_EQ(localeTagSpan(c.code), c.tag) << c.code.substr(0, 20);
  }
}

}  // namespace
}  // namespace gridwain
