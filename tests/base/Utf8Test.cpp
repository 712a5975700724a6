#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace gridwain {
namespace {

struct WithinCase {
  std::string text;
  std::size_t max_bytes;
  std::string kept;
};

TEST(Utf8, LeadingCharactersWithinABoundNeverCutACharacter) {
  const std::string euro = "\xe2\x82\xac";
  const WithinCase cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a" + euro + "b", 3, "a"},  // the euro would need bytes 2 to 4
      {"a" + euro + "b", 4, "a" + euro},
      {euro, 0, ""},
      {"a\x82\x82z", 3, "a\x82\x82"},  // stray continuation bytes count one each
      {"a\xe2\x82", 2, "a\xe2"},       // so does each byte of a cut-off sequence
  };
  for (const WithinCase& c : cases)
    EXPECT_EQ(leadingCharactersWithin(c.text, c.max_bytes), c.kept) << c.text;
}

}  // namespace
}  // namespace gridwain
