#include "base/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace gridwain {
namespace {

TEST(ShownInMessage, QuotesLongTextsInPartAtAWholeCharacter) {
  struct Case {
    std::string text, shown;
  };
  const std::string euro = "\xe2\x82\xac";
  const Case cases[] = {
      {"", ""},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::string(60, 'a') + "..."},
      {std::string(3 << 20, 'a'), std::string(60, 'a') + "..."},
      // The euro sign over bytes 59 to 61 is left out whole.
      {std::string(59, 'a') + euro + std::string(10, 'b'), std::string(59, 'a') + "..."},
      {std::string(57, 'a') + euro + std::string(10, 'b'), std::string(57, 'a') + euro + "..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shownInMessage(c.text), c.shown) << c.text.size();
}

// The first pair as the rule defines it, one place at a time.
std::size_t pairByBytes(std::string_view text, std::size_t from, char a, char b) {
  for (std::size_t i = from; i + 1 < text.size(); ++i)
    if (text[i] == a && text[i + 1] == b) return i;
  return std::string_view::npos;
}

// A pair at every place of texts up to a few steps of the widest stride, from several
// offsets, among near misses (the first byte alone, the second alone, the first at the
// very end): the 64-place, 16-place and byte steps must each find the first pair.
TEST(FindBytePair, FindsTheFirstPairWhereverItIs) {
  for (std::size_t length = 0; length <= 150; ++length)
    for (std::size_t from = 0; from <= 3 && from <= length; ++from) {
      std::string text(length, 'x');
      for (std::size_t i = 0; i < length; ++i)
        text[i] = "x<x/y</"[i % 7];
      for (std::size_t i = 0; i + 1 < length; ++i)
        if (text[i] == '<' && text[i + 1] == '/') text[i + 1] = 'z';  // no pair yet
      ASSERT_EQ(findBytePair(text, from, '<', '/'), std::string_view::npos) << text;
      if (length > 0) {
        std::string ending = text;
        ending.back() = '<';
        ASSERT_EQ(findBytePair(ending, from, '<', '/'), std::string_view::npos) << ending;
      }
      for (std::size_t at = 0; at + 1 < length; ++at) {
        std::string bytes = text;
        bytes[at] = '<';
        bytes[at + 1] = '/';
        ASSERT_EQ(findBytePair(bytes, from, '<', '/'), pairByBytes(bytes, from, '<', '/'))
            << "length " << length << ", from " << from << ", pair at " << at;
      }
    }
}

}  // namespace
}  // namespace gridwain
