// Output encodings by the names users write, and what each makes of a character.
#include "csv/OutputEncoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <set>
#include <string>

namespace gridwain {
namespace {

TEST(OutputEncodingTest, EveryListedEncodingIsKnownToIconv) {
  for (const EncodingEntry& entry : encodingTable()) {
    if (entry.iconvName.empty()) continue;  // UTF-8, written unchanged
    SCOPED_TRACE(entry.name);
    iconv_t cd = iconv_open(entry.iconvName.c_str(), "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << entry.iconvName;
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
}

TEST(OutputEncodingTest, NamesAreUniqueOnceNormalised) {
  // One set spans the names and aliases of the whole table, so an alias clashing with another
  // entry's name is caught too. Such a clash would make a user's spelling ambiguous.
  std::set<std::string> seen;
  for (const EncodingEntry& entry : encodingTable()) {
    EXPECT_TRUE(seen.insert(normaliseEncodingName(entry.name)).second) << entry.name;
    for (const std::string& alias : entry.aliases)
      EXPECT_TRUE(seen.insert(normaliseEncodingName(alias)).second) << alias;
  }
}

struct Spelling {
  const char* name;
  const char* text;
  // A std::string rather than a C string, because UTF-16 and UTF-32 output contains zero bytes.
  // Those cases pass an explicit length, without which "\xe9\0" would end after one byte.
  std::string encoded;  // preamble included
};

TEST(OutputEncodingTest, SpellingsUsersWriteChooseTheirEncoding) {
  // "é" is U+00E9, C3 A9 in UTF-8, so UTF-16 little-endian gives E9 00 and big-endian 00 E9,
  // neither with a byte order mark. The "sig" spellings do put EF BB BF first. Case, spaces,
  // hyphens and underscores vary between spellings of one encoding.
  const Spelling cases[] = {
      {"utf-8", "\xc3\xa9", "\xc3\xa9"},
      {"UTF8", "\xc3\xa9", "\xc3\xa9"},
      {"u8", "\xc3\xa9", "\xc3\xa9"},
      {"utf-8-sig", "\xc3\xa9", "\xef\xbb\xbf\xc3\xa9"},
      {"UTF_8_SIG", "\xc3\xa9", "\xef\xbb\xbf\xc3\xa9"},
      {"utf_16_le", "\xc3\xa9", std::string("\xe9\0", 2)},
      {"UTF-16BE", "\xc3\xa9", std::string("\0\xe9", 2)},
      {"utf-32-le", "\xc3\xa9", std::string("\xe9\0\0\0", 4)},
      {"latin-1", "\xc3\xa9", "\xe9"},
      {"Latin 1", "\xc3\xa9", "\xe9"},
      {"L1", "\xc3\xa9", "\xe9"},
      {"iso_8859_1", "\xc3\xa9", "\xe9"},
      {"windows-1252", "\xe2\x82\xac", "\x80"},
      {"CP1252", "\xe2\x82\xac", "\x80"},
      {"ascii", "a", "a"},
      {"US-ASCII", "a", "a"},
      {"mac-roman", "\xc3\xa9", "\x8e"},
      {"MacRoman", "\xc3\xa9", "\x8e"},
      {"cp437", "\xc3\xa9", "\x82"},
      {"shift_jis", "\xe6\x97\xa5", "\x93\xfa"},
      {"euc-jp", "\xe6\x97\xa5", "\xc6\xfc"},
      {"gbk", "\xe6\x97\xa5", "\xc8\xd5"},
      {"GB18030", "\xe6\x97\xa5", "\xc8\xd5"},
      {"big5", "\xe6\x97\xa5", "\xa4\xe9"},
      {"koi8-r", "\xd0\x96", "\xf6"},
      {"windows_1251", "\xd0\x96", "\xc6"},
      {"ISO-8859-7", "a", "a"},  // not listed, known to iconv
  };
  for (const Spelling& c : cases) {
    SCOPED_TRACE(c.name);
    OutputEncoder encoder(c.name);
    // The output starts with the preamble and encode() appends to it, so one comparison covers
    // both.
    std::string out(encoder.preamble());
    encoder.encode(c.text, out);
    EXPECT_EQ(out, c.encoded);
  }
}

TEST(OutputEncodingTest, UnknownNamesSayWhereTheAcceptedOnesAreListed) {
  // iconv's suffixes would write "?" or "EUR" for what the encoding lacks, or drop it.
  for (const char* name :
       {"", "bogus", "utf-9", " ", "//TRANSLIT", "ascii//TRANSLIT", "latin1//IGNORE", "utf-8//"}) {
    SCOPED_TRACE(name);
    try {
      OutputEncoder encoder(name);
      ADD_FAILURE() << "accepted";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()),
                "unknown output encoding '" + std::string(name) +
                    "' (gridwain --print-encodings lists the accepted names)");
    }
  }
}

TEST(OutputEncodingTest, CharacterWithoutRepresentationLeavesTheOutputAsItWas) {
  OutputEncoder encoder("latin1");
  std::string out = "kept";
  try {
    // Latin-1 can hold "ab" and "é" but not the euro sign, so the failure comes after three good
    // characters. Their bytes must not stay in the output: "kept" may not become "keptab\xe9".
    encoder.encode("ab\xc3\xa9\xe2\x82\xac", out);
    ADD_FAILURE() << "encoded";
  } catch (const UnencodableCharacter& error) {
    EXPECT_EQ(error.character(), U'\u20ac');
    EXPECT_EQ(std::string(error.what()), "the character U+20AC has no representation in latin1");
  }
  EXPECT_EQ(out, "kept");
}

// Some tables write a character as the bytes of another: it has no representation either.
// ASCII stays as it is, and a combining mark is judged together with its base.
TEST(OutputEncodingTest, CharacterThatReadsBackAsAnotherHasNoRepresentation) {
  struct OneWay {
    const char* encoding;
    const char* text;
    std::optional<char32_t> refused;
  };
  const OneWay cases[] = {
      {"cp932", "a\xc2\xa5", U'\u00a5'},                 // written as 0x5C, read back as "\\"
      {"euc-jp", "\xc2\xa5", U'\u00a5'},                 // the same
      {"cp932", "\xe2\x80\x94", U'\u2014'},              // read back as U+2015
      {"euc-kr", "\xe2\x82\xa9", U'\u20a9'},             // read back as U+FFE6
      {"shift-jis", "\xc2\xa5", std::nullopt},           // 0x5C is its yen sign
      {"shift-jis", "\\~", std::nullopt},                // ASCII is written as it is
      {"big5-hkscs", "\xc3\x8a\xcc\x84", std::nullopt},  // U+00CA U+0304, one code together
      {"cp932", "\xe6\x97\xa5", std::nullopt},
  };
  for (const OneWay& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.text);
    OutputEncoder encoder(c.encoding);
    std::string out = "kept";
    try {
      encoder.encode(c.text, out);
      EXPECT_FALSE(c.refused) << "encoded";
      EXPECT_GT(out.size(), 4U);
    } catch (const UnencodableCharacter& error) {
      ASSERT_TRUE(c.refused) << error.what();
      EXPECT_EQ(error.character(), *c.refused);
      EXPECT_EQ(out, "kept");
    }
  }
}

}  // namespace
}  // namespace gridwain
