// A part in UTF-16 reaches the byte searches and the lexers as UTF-8, whatever the reads
// cut; every other part passes through untouched.
#include "xml/Utf16Source.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ByteSource.h"
#include "support/XmlEvents.h"
#include "xml/StreamParser.h"

namespace gridwain {
namespace {

// `text` (UTF-8, any characters) as UTF-16 code units in the given byte order.
std::string utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// The whole of `source`, read into buffers of `capacity` bytes.
std::string readIn(const ByteSource& source, std::size_t capacity) {
  std::string all, buffer(capacity, '\0');
  while (std::size_t n = source(buffer.data(), capacity))
    all.append(buffer, 0, n);
  return all;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string utf8;
};

const std::string kLe = "\xFF\xFE", kBe = "\xFE\xFF";
// Little-endian code units of no character.
const std::string kLowSurrogate("\x00\xDC", 2), kHighSurrogate("\x00\xD8", 2);

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> cases() {
  const std::u16string declared =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x\u00e9\u20ac</a>";
  const std::string declaredUtf8 =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x\xc3\xa9\xe2\x82\xac</a>";
  return {
      {"LittleEndianWithMark", kLe + utf16(declared, false), declaredUtf8},
      {"BigEndianWithMark", kBe + utf16(declared, true), declaredUtf8},
      {"LittleEndianWithoutMark", utf16(declared, false), declaredUtf8},
      {"BigEndianWithoutMark", utf16(declared, true), declaredUtf8},
      {"SingleQuotesAndSpaces",
       kLe + utf16(u"<?xml version='1.0' encoding = 'utf-16' standalone='yes'?><a/>", false),
       "<?xml version='1.0' encoding = 'UTF-8' standalone='yes'?><a/>"},
      {"NoEncodingNamed", kBe + utf16(u"<?xml version=\"1.0\"?><a/>", true),
       "<?xml version=\"1.0\"?><a/>"},
      {"NoDeclaration", kLe + utf16(u"<a>b</a>", false), "<a>b</a>"},
      {"SurrogatePair", kLe + utf16(u"<a>\U0001F600</a>", false), "<a>\xf0\x9f\x98\x80</a>"},
      // What UTF-16 cannot decode becomes a byte no UTF-8 holds, for the parser to refuse.
      {"LoneLowSurrogate", kLe + utf16(u"<a>", false) + kLowSurrogate + utf16(u"</a>", false),
       "<a>\xff</a>"},
      {"LeadSurrogateWithoutItsPair",
       kLe + utf16(u"<a>", false) + kHighSurrogate + utf16(u"b</a>", false),
       "<a>\xff"
       "b</a>"},
      {"LeadSurrogateAtTheEnd", kLe + utf16(u"<a>", false) + kHighSurrogate, "<a>\xff"},
      {"HalfACodeUnitAtTheEnd", kLe + utf16(u"<a/>", false) + "x", "<a/>\xff"},
      {"Utf8Unchanged", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xc3\xa9</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xc3\xa9</a>"},
      {"Utf8MarkUnchanged", "\xEF\xBB\xBF<a/>", "\xEF\xBB\xBF<a/>"},
      {"ShorterThanAMark", "<", "<"},
      {"Empty", "", ""},
  };
}

class Utf16Sources : public ::testing::TestWithParam<Case> {};

TEST_P(Utf16Sources, ReadAsUtf8HoweverTheReadsCut) {
  const Case& c = GetParam();
  EXPECT_EQ(readIn(utf8Source(textSource(c.bytes)), 1 << 16), c.utf8);
  EXPECT_EQ(readIn(utf8Source(test::byteByByte(c.bytes)), 1 << 16), c.utf8);
  EXPECT_EQ(readIn(utf8Source(textSource(c.bytes)), 1), c.utf8);
  EXPECT_EQ(readIn(utf8Source(test::byteByByte(c.bytes)), 3), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Parts, Utf16Sources, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The parser reads the UTF-8 as it read the UTF-16, and refuses what it refused.
TEST(Utf16Source, ParsesAsTheOriginalParses) {
  std::string part = kBe + utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>", true);
  for (const ByteSource& source : {textSource(part), utf8Source(textSource(part))}) {
    test::EventRecorder recorder;
    StreamParser(XmlEventSink::of(recorder)).parse(source);
    EXPECT_EQ(recorder.events, (test::Events{"S a", "T \xc3\xa9", "E a"}));
  }
  std::string broken = kLe + utf16(u"<a>", false) + kLowSurrogate + utf16(u"</a>", false);
  for (const ByteSource& source : {textSource(broken), utf8Source(textSource(broken))}) {
    test::EventRecorder recorder;
    EXPECT_THROW(StreamParser(XmlEventSink::of(recorder)).parse(source), XmlError);
  }
}

}  // namespace
}  // namespace gridwain
