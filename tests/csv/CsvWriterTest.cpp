/*
 * Checks the CSV text written for a record under each quoting mode, and which records are refused.
 * The table cases go through write(), which puts a known record in front so that a refusal can be
 * seen to leave earlier output intact and add nothing. The later tests build fields by rule, to
 * move special bytes through each position and to carry fields over the end of the sink's buffer.
 * Each test closes the sink before it reads the stream, as output may still be buffered until
 * then.
 */
#include "csv/CsvWriter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "csv/OutputSink.h"
#include "gridwain/gridwain.h"

namespace gridwain {
namespace {

using Fields = std::vector<std::string_view>;

// One record with the writer's settings. The fields are views, which is fine here because they
// point at string literals.
struct Case {
  const char* name;
  Quoting quoting;
  std::string delimiter;
  std::string lineterminator;
  Fields fields;
  std::optional<std::string> expected;  // absent: the record is refused
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Writes two records, "before" and then the case's, and returns what reached the stream;
// a refused record leaves the first one written.
std::string write(const Case& c, bool& refused) {
  std::ostringstream out;
  OutputSink sink(out);
  CsvWriter writer(sink, c.delimiter, c.quoting, c.lineterminator);
  writer.writeRecord({"before"});
  refused = false;
  try {
    // OutputError is the only exception taken as a refusal; others go on to fail the test.
    writer.writeRecord(c.fields);
  } catch (const OutputError&) {
    refused = true;
  }
  sink.close();
  return out.str();
}

class CsvRecordCases : public ::testing::TestWithParam<Case> {};

TEST_P(CsvRecordCases, WritesOrRefusesTheRecord) {
  const Case& c = GetParam();
  bool refused = false;
  std::string out = write(c, refused);
  // The leading record is the text "before", with nothing in it to quote under minimal, so only
  // all and nonnumeric put quotes around it.
  bool quotes_all = c.quoting == Quoting::all || c.quoting == Quoting::nonnumeric;
  std::string before = (quotes_all ? "\"before\"" : "before") + c.lineterminator;
  // An assertion and not an expectation: it stops the test before the substr below could start
  // past the end of a shorter output.
  ASSERT_EQ(out.substr(0, before.size()), before);
  if (c.expected) {
    EXPECT_FALSE(refused);
    EXPECT_EQ(out.substr(before.size()), *c.expected);
  } else {
    EXPECT_TRUE(refused);
    EXPECT_EQ(out, before);
  }
}

using Q = Quoting;

// Under minimal, a field is quoted for the delimiter, a quote or a character of the terminator, so
// a carriage return counts under \r\n but not under \n. A single empty field is written as "" to
// keep it apart from an empty record, which is a bare terminator; mode none cannot quote and
// refuses it. The lambda uses the case name as the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Records, CsvRecordCases,
    ::testing::Values(
        Case{"MinimalPlain", Q::minimal, ",", "\n", {"a", " b ", "", "c"}, "a, b ,,c\n"},
        Case{"MinimalDelimiterQuoteAndNewline",
             Q::minimal,
             ",",
             "\n",
             {"a,b", "say \"hi\"", "x\ny"},
             "\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n"},
        Case{"MinimalLoneCarriageReturnUnderCrLf",
             Q::minimal,
             ",",
             "\r\n",
             {"x\ry", "z"},
             "\"x\ry\",z\r\n"},
        Case{"MinimalCarriageReturnUnderLf", Q::minimal, ",", "\n", {"x\ry"}, "x\ry\n"},
        Case{"MinimalOtherTerminatorCharacter", Q::minimal, ",", "|", {"a|b", "c"}, "\"a|b\",c|"},
        Case{"All", Q::all, ",", "\n", {"a", "", "1"}, "\"a\",\"\",\"1\"\n"},
        Case{"NonnumericQuotesNumbersToo", Q::nonnumeric, ",", "\n", {"1.5", ""}, "\"1.5\",\"\"\n"},
        Case{"NonePlain", Q::none, ",", "\n", {"a", "", "b"}, "a,,b\n"},
        Case{"NoneRefusesDelimiter", Q::none, ",", "\n", {"ok", "a,b"}, std::nullopt},
        Case{"NoneRefusesQuote", Q::none, ",", "\n", {"a\"b"}, std::nullopt},
        Case{"NoneRefusesTerminatorCharacter", Q::none, ",", "\r\n", {"a\rb"}, std::nullopt},
        Case{"OneEmptyFieldMinimal", Q::minimal, ",", "\n", {""}, "\"\"\n"},
        Case{"OneEmptyFieldAll", Q::all, ",", "\n", {""}, "\"\"\n"},
        Case{"OneEmptyFieldNonnumeric", Q::nonnumeric, ",", "\n", {""}, "\"\"\n"},
        Case{"OneEmptyFieldNone", Q::none, ",", "\n", {""}, std::nullopt},
        Case{"TwoEmptyFieldsMinimal", Q::minimal, ",", "\n", {"", ""}, ",\n"},
        Case{"EmptyRecordMinimal", Q::minimal, ",", "\n", {}, "\n"},
        Case{"EmptyRecordAll", Q::all, ",", "\n", {}, "\n"},
        Case{"EmptyRecordNone", Q::none, ",", "\n", {}, "\n"},
        Case{"MultiByteDelimiter",
             Q::minimal,
             "\xc2\xa7",
             "\n",
             {"a\xc2\xa7"
              "b",
              "c"},
             "\"a\xc2\xa7"
             "b\"\xc2\xa7"
             "c\n"},
        // "ç" (C3 A7) shares its last byte with "§" (C2 A7): not a delimiter.
        Case{"MultiByteDelimiterSharedByte",
             Q::minimal,
             "\xc2\xa7",
             "\n",
             {"\xc3\xa7", "d"},
             "\xc3\xa7\xc2\xa7"
             "d\n"},
        Case{"MultiByteDelimiterNone",
             Q::none,
             "\xc2\xa7",
             "\n",
             {"\xc3\xa7", "a\xc2\xa7"},
             std::nullopt},
        Case{"TabDelimiter",
             Q::minimal,
             "\t",
             "\n",
             {"a b", "c\td", "e,f"},
             "a b\t\"c\td\"\te,f\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The field as the mode minimal quotes it.
std::string minimalQuoted(std::string_view field) {
  // Puts quotes around the field and doubles those inside, so a"b becomes "a""b". It does not
  // decide whether quoting is needed; callers do.
  std::string text = "\"";
  for (char c : field)
    text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

// Long fields are searched a word at a time when there are few special bytes: a special
// byte at any position, in a field of any length, must still be found.
TEST(CsvWriter, FindsASpecialByteAtEveryPosition) {
  struct Setting {
    std::string delimiter, lineterminator;
    std::vector<std::string> specials;
  };
  // The specials are the delimiter, the quote and each terminator character. The last setting has
  // a two-byte delimiter, which has to be found as a whole.
  const Setting settings[] = {{",", "\n", {",", "\"", "\n"}},
                              {";", "\r\n", {";", "\"", "\r", "\n"}},
                              {"\xc2\xa7", "\n", {"\xc2\xa7", "\"", "\n"}}};
  for (const Setting& setting : settings) {
    // Lengths 1 to 20 cover fields shorter than, equal to and longer than an eight-byte word, with
    // leftovers.
    for (std::size_t length = 1; length <= 20; ++length) {
      for (const std::string& special : setting.specials) {
        // For length 3 and a comma this gives ",xx", "x,x" and "xx,". A special longer than the
        // field skips the loop, so the subtraction below cannot wrap around.
        for (std::size_t at = 0; at + special.size() <= length; ++at) {
          std::string field(length - special.size(), 'x');
          field.insert(at, special);
          std::ostringstream out;
          OutputSink sink(out);
          CsvWriter writer(sink, setting.delimiter, Quoting::minimal, setting.lineterminator);
          writer.writeRecord({field});
          sink.close();
          EXPECT_EQ(out.str(), minimalQuoted(field) + setting.lineterminator)
              << "field of " << length << " with a special at " << at;
        }
      }
      // The counterpart: without a special byte, the same length must come out unquoted.
      std::string plain(length, 'x');
      std::ostringstream out;
      OutputSink sink(out);
      CsvWriter(sink, setting.delimiter, Quoting::minimal, setting.lineterminator)
          .writeRecord({plain});
      sink.close();
      EXPECT_EQ(out.str(), plain + setting.lineterminator);
    }
  }
}

// Plain fields are copied into the output buffer as they are checked: fields of every
// length, plain or not, must come out whole where they meet the end of the buffer.
TEST(CsvWriter, FieldsAcrossTheEndOfTheOutputBuffer) {
  std::ostringstream out;
  OutputSink sink(out);
  CsvWriter writer(sink, ",", Quoting::minimal, "\n");
  std::string expected;
  // Continues until 3 MiB of text is expected. The field and tail lengths cycle by 37 and 11, so
  // record boundaries keep shifting.
  for (std::size_t record = 0; expected.size() < (3u << 20); ++record) {
    std::string field(record % 37, static_cast<char>('a' + record % 26));
    // Every fifth record gets a comma unless its field is empty. Record 40 has the field "ooo"; 40
    // % 3 is 1, so it becomes "o,o" and must be quoted, followed by seven z.
    if (record % 5 == 0 && !field.empty()) field[record % field.size()] = ',';
    std::string tail(record % 11, 'z');
    writer.writeRecord({field, tail});
    bool special = field.find(',') != std::string::npos;
    expected += (special ? minimalQuoted(field) : field) + "," + tail + "\n";
  }
  sink.close();
  EXPECT_EQ(out.str(), expected);
}

// The constructor itself throws, before a record is written. The refused values include the empty
// string, two characters, and bytes that only look like one character, such as ED A0 80, the form
// of a surrogate.
TEST(CsvWriter, DelimiterMustBeOneCharacter) {
  std::ostringstream out;
  OutputSink sink(out);
  // A stray byte (a continuation byte, a lead byte alone, one no UTF-8 has) is not one.
  for (const char* delimiter :
       {"", ";;", "\xc2\xa7\xc2\xa7", ";\x80", "a\x80\x80\x80\x80", "\xff", "\xc3", "\xed\xa0\x80"})
    EXPECT_THROW(CsvWriter(sink, delimiter, Quoting::minimal, "\n"), OutputError) << delimiter;
  // Whole characters of one, two and four bytes are accepted.
  for (const char* delimiter : {";", "\t", "\xc2\xa7", "\xf0\x9f\x98\x80"})
    EXPECT_NO_THROW(CsvWriter(sink, delimiter, Quoting::minimal, "\n")) << delimiter;
}

}  // namespace
}  // namespace gridwain
