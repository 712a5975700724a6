#include "base/GrowableArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace gridwain {
namespace {

// Appends grow the storage from malloc'd blocks to mapped ones and remap those; every
// step must keep what was written, and truncating and shrinking must keep the rest.
TEST(GrowableArray, KeepsItsValuesThroughEveryKindOfGrowth) {
  GrowableText text;
  std::string expected;
  for (std::size_t piece = 1; expected.size() < (std::size_t{9} << 20);
       piece = piece * 3 % 100003 + 1) {
    std::string chunk(piece, static_cast<char>('a' + piece % 26));
    text.append(chunk);
    expected += chunk;
    text.push_back('|');
    expected += '|';
  }
  EXPECT_EQ(text.view(), expected);
  EXPECT_GE(text.capacity(), text.size());

  text.truncate(expected.size() / 2);
  expected.resize(expected.size() / 2);
  text.shrinkToFit();
  EXPECT_EQ(text.view(), expected);
  text.append("tail");
  EXPECT_EQ(text.view(), expected + "tail");

  GrowableText moved = std::move(text);
  EXPECT_EQ(moved.view(), expected + "tail");
  EXPECT_TRUE(text.empty());
  moved.truncate(0);
  moved.shrinkToFit();
  EXPECT_TRUE(moved.empty());
  moved.append("again");
  EXPECT_EQ(moved.view(), "again");
}

TEST(GrowableArray, HoldsWiderValues) {
  GrowableArray<std::uint64_t> values;
  for (std::uint64_t i = 0; i < 1'000'000; ++i)
    values.push_back(i * i);
  ASSERT_EQ(values.size(), 1'000'000u);
  for (std::uint64_t i = 0; i < values.size(); i += 999)
    EXPECT_EQ(values[i], i * i);
  EXPECT_EQ(values.back(), 999'999ull * 999'999ull);
  values.shrinkToFit();
  EXPECT_EQ(values[123'456], 123'456ull * 123'456ull);
}

}  // namespace
}  // namespace gridwain
