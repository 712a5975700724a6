// The converter's own behaviour: construction, choosing a sheet, and its outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <streambuf>

#include "gridwain/gridwain.h"
#include "support/PipeInput.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

using test::readFile;
using test::stringRow;
using test::XlsxBuilder;

// How many of this process's file descriptors refer to `path`.
int openDescriptorsOf(const std::string& path) {
  // Looks through the links in /proc/self/fd, so it depends on Linux. If that directory cannot be
  // read, the error code ends the loop and the result is 0.
  int count = 0;
  std::error_code error;
  // The links hold resolved absolute paths, so the argument has to be resolved too before
  // comparing. The weak form also accepts a path that does not exist.
  auto target = std::filesystem::weakly_canonical(path, error);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    // A link that cannot be read gives an empty path, which matches no target.
    if (std::filesystem::read_symlink(fd.path(), ignored) == target) ++count;
  }
  return count;
}

// The caller names the exception type and the action is deduced. An exception of another type
// passes through and fails the test, and an action that does not throw yields a text that equals
// no expected message.
template <class Exception, class Action>
std::string messageOf(Action&& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no failure>";
}

class Converter : public ::testing::Test {
 protected:
  // Three sheets: "First", "Second", and a second sheet named "First".
  std::string threeSheets() {
    // Each sheet holds one distinct word, so the output alone tells which sheet was read.
    return XlsxBuilder::withSheets({{"First", stringRow(1, {"one"})},
                                    {"Second", stringRow(1, {"two"})},
                                    {"First", stringRow(1, {"three"})}})
        .write(dir.file("book.xlsx"));
  }
  test::TempDir dir;
};

TEST_F(Converter, InvalidInputsNameTheInput) {
  std::string text_file = dir.file("notes.txt");
  std::ofstream(text_file) << "not a zip archive\n";
  std::string empty_file = dir.file("empty.xlsx");
  std::ofstream{empty_file};
  for (const std::string& input : {dir.file("missing.xlsx"), dir.path(), text_file, empty_file}) {
    EXPECT_EQ(messageOf<InvalidXlsxFileException>([&] { Gridwain book(input); }),
              "Invalid xlsx file: " + input);
  }
}

TEST_F(Converter, ReadsAPackageFromASeekableStream) {
  std::istringstream in(
      readFile(XlsxBuilder::minimal({stringRow(1, {"a", "b"})}).write(dir.file("book.xlsx"))));
  Gridwain book(in);
  std::ostringstream out;
  book.convert(out);
  EXPECT_EQ(out.str(), "a,b\n");
}

// A path to a pipe has no random access: the library copies it whole first, as the
// command line does, and leaves no temporary file behind.
TEST_F(Converter, PathOfAPipeIsReadToItsEnd) {
  test::TempDir temporary;
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  test::PipeInput pipe(
      readFile(XlsxBuilder::minimal({stringRow(1, {"a", "b"})}).write(dir.file("book.xlsx"))));
  Gridwain book(pipe.path());
  std::ostringstream out;
  book.convert(out);
  EXPECT_EQ(out.str(), "a,b\n");
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  ::unsetenv("TMPDIR");
}

TEST_F(Converter, StreamThatIsNoPackageNamedAsStream) {
  for (const char* bytes : {"PK but not really an archive", ""}) {
    std::istringstream in(bytes);
    EXPECT_EQ(messageOf<InvalidXlsxFileException>([&] { Gridwain book(in); }),
              "Invalid xlsx file: <stream>")
        << '"' << bytes << '"';
  }
}

// A stream without seeking holding a whole workbook: the cause says why it is refused.
TEST_F(Converter, StreamThatCannotSeekSaysSo) {
  struct Forward : std::streambuf {
    explicit Forward(std::string& bytes) {
      setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
    }
  };
  std::string bytes =
      readFile(XlsxBuilder::minimal({stringRow(1, {"a"})}).write(dir.file("book.xlsx")));
  Forward buffer(bytes);
  std::istream in(&buffer);
  try {
    Gridwain book(in);
    ADD_FAILURE() << "opened";
  } catch (const InvalidXlsxFileException& e) {
    EXPECT_STREQ(e.what(), "Invalid xlsx file: <stream>");
    EXPECT_EQ(e.detail(),
              "<stream>: the stream cannot seek: give the workbook as a path or a seekable stream");
  }
}

TEST_F(Converter, ChoosesSheetByNumberOrName) {
  Gridwain book(threeSheets());
  auto convert = [&](int sheetid, std::optional<std::string> name) {
    std::ostringstream out;
    book.convert(OutputTarget{&out}, sheetid, name);
    return out.str();
  };
  EXPECT_EQ(convert(2, std::nullopt), "two\n");
  EXPECT_EQ(convert(2, ""), "two\n");        // an empty name leaves the number in charge
  EXPECT_EQ(convert(0, "Second"), "two\n");  // a name wins over "all sheets"
  EXPECT_EQ(convert(3, "First"), "one\n");   // the first sheet of that name
  EXPECT_EQ(book.getSheetIdByName("Second"), 2);
  EXPECT_EQ(book.getSheetIdByName("second"), std::nullopt);
}

TEST_F(Converter, TakesATypedSheetChoice) {
  Gridwain book(threeSheets());
  auto convert = [&](const SheetChoice& sheet) {
    std::ostringstream out;
    book.convert(OutputTarget{&out}, sheet);
    return out.str();
  };
  EXPECT_EQ(convert(2), "two\n");
  EXPECT_EQ(convert("First"), "one\n");
  EXPECT_THROW(convert(""), SheetNotFoundException);  // a typed name is a name, even empty
  EXPECT_EQ(convert(kAllSheets),
            "-------- 1 - First\none\n-------- 2 - Second\ntwo\n-------- 3 - First\nthree\n");
}

TEST_F(Converter, UnknownNameFailsBeforeOpeningTheOutput) {
  Gridwain book(threeSheets());
  std::string out = dir.file("out.csv");
  EXPECT_EQ(messageOf<SheetNotFoundException>([&] { book.convert(FileOutput{out}, 1, "second"); }),
            "Sheet 'second' not found");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Converter, SheetNumberOutsideTheListLeavesNoFile) {
  Gridwain book(threeSheets());
  std::string out = dir.file("out.csv");
  EXPECT_EQ(messageOf<XlsxValueError>([&] { book.convert(out, 5); }),
            "Sheet with index 5 not found or can't be handled");
  // Nothing beside the workbook: neither the output nor a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Converter, PathOutputIsClosedAndReplaced) {
  Gridwain book(threeSheets());
  std::string out = dir.file("out.csv");
  // The old text has 27 bytes and the new one 4, so a file overwritten without being truncated
  // would show leftovers.
  std::ofstream(out) << "old content that is longer\n";
  book.convert(out, 2);
  EXPECT_EQ(readFile(out), "two\n");
  EXPECT_EQ(openDescriptorsOf(out), 0);
}

// The target says what a path is, whatever the number of sheets.
TEST_F(Converter, TargetKindsAreExplicit) {
  Gridwain book(threeSheets());
  book.convert(FileOutput{dir.file("all.csv")}, 0);
  EXPECT_EQ(readFile(dir.file("all.csv")),
            "-------- 1 - First\none\n-------- 2 - Second\ntwo\n-------- 3 - First\nthree\n");
  book.convert(DirectoryOutput{dir.file("one")}, 2);
  EXPECT_EQ(readFile(dir.file("one/Second.csv")), "two\n");
  book.convert(dir.file("by-path"),
               0);  // a path and all sheets: a directory, as the command has it
  EXPECT_EQ(readFile(dir.file("by-path/First (2).csv")), "three\n");
}

TEST_F(Converter, StreamOutputStaysOpenAndWritable) {
  Gridwain book(threeSheets());
  std::string path = dir.file("stream.csv");
  {
    // Both conversions and the caller's own text go through one stream, each continuing where the
    // last stopped. The inner scope closes the stream, so everything is on disk before the file is
    // read back.
    std::ofstream out(path, std::ios::binary);
    book.convert(out, 1);
    out << "after\n";
    book.convert(out, 2);
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(readFile(path), "one\nafter\ntwo\n");
}

TEST_F(Converter, TheCallersOptionsAreKept) {
  ConverterOptions options;
  options.delimiter = ";";
  options.lineterminator = "\r\n";
  std::string book_path =
      XlsxBuilder::minimal({stringRow(1, {"a", "b"})}).write(dir.file("book.xlsx"));
  Gridwain first(book_path, options);
  Gridwain second(book_path, options);
  std::ostringstream out;
  second.convert(out);
  EXPECT_EQ(out.str(), "a;b\r\n");
  EXPECT_EQ(options.delimiter, ";");
}

TEST_F(Converter, WithoutContentTypesReadsTheDefaultLocations) {
  XlsxBuilder b = XlsxBuilder::minimal({stringRow(1, {"found"})});
  // The part is removed from the builder before write(), so the archive never holds it.
  b.remove("[Content_Types].xml");
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), "found\n");
}

TEST_F(Converter, PartsNamedButMissingLeaveTheirReadersEmpty) {
  // Content types name shared strings, styles and a relationships part that the archive
  // lacks: a styled number is then shown as "general".
  XlsxBuilder b = XlsxBuilder::minimal(
      {R"(<row r="1"><c r="A1" t="str"><v>x</v></c><c r="B1" s="1"><v>1.5</v></c></row>)"});
  b.replace(
      "[Content_Types].xml",
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
      R"(<Override PartName="/xl/_rels/book.xml.rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      "</Types>");
  EXPECT_EQ(test::convertToString(b.write(dir.file("book.xlsx"))), "x,1.5\n");
}

TEST_F(Converter, NoLineEndTranslation) {
  ConverterOptions options;
  options.lineterminator = "\r\n";
  std::string book_path =
      XlsxBuilder::minimal({stringRow(1, {"a&#10;b", "c&#13;d"}) + stringRow(2, {"e"})})
          .write(dir.file("book.xlsx"));
  Gridwain book(book_path, options);
  std::string out = dir.file("out.csv");
  book.convert(out);
  EXPECT_EQ(readFile(out), "\"a\nb\",\"c\rd\"\r\ne\r\n");
}

// Output files in other encodings; the rows hold "é" (U+00E9).
struct EncodingCase {
  const char* name;
  std::string encoding;
  // Holds the exact bytes of the file. As a std::string it can contain zero bytes, which UTF-16
  // needs.
  std::string expected;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputEncodingCases : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(OutputEncodingCases, EncodesTheFile) {
  test::TempDir dir;
  ConverterOptions options;
  options.outputencoding = GetParam().encoding;
  Gridwain book(
      XlsxBuilder::minimal({stringRow(1, {"\xc3\xa9", "x"})}).write(dir.file("book.xlsx")),
      options);
  std::string out = dir.file("out.csv");
  book.convert(out);
  EXPECT_EQ(readFile(out), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, OutputEncodingCases,
                         ::testing::Values(EncodingCase{"Utf8WithoutBom", "utf-8", "\xc3\xa9,x\n"},
                                           EncodingCase{"Utf8InCapitals", "UTF-8", "\xc3\xa9,x\n"},
                                           EncodingCase{"Latin1", "latin1", "\xe9,x\n"},
                                           EncodingCase{"Utf16le", "utf-16le",
                                                        std::string("\xe9\0,\0x\0\n\0", 8)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Converter, Utf16CarriesOneByteOrderMarkOverManyBlocks) {
  // Enough rows for the output to be flushed in several blocks.
  std::string rows;
  for (int r = 1; r <= 40000; ++r)
    rows += stringRow(r, {"\xc3\xa9t\xc3\xa9 " + std::to_string(r)});
  ConverterOptions options;
  options.outputencoding = "utf-16";
  Gridwain book(XlsxBuilder::minimal({rows}).write(dir.file("book.xlsx")), options);
  std::string out = dir.file("out.csv");
  book.convert(out);
  std::string bytes = readFile(out);
  std::string expected;
  for (int r = 1; r <= 40000; ++r)
    expected += "\xc3\xa9t\xc3\xa9 " + std::to_string(r) + "\n";
  // Decode what iconv wrote back to UTF-8: it must be the same text after a single mark.
  ASSERT_GE(bytes.size(), 2u);
  bool little_endian = bytes.substr(0, 2) == "\xff\xfe";
  ASSERT_TRUE(little_endian || bytes.substr(0, 2) == "\xfe\xff");
  std::string decoded;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    unsigned unit =
        little_endian
            ? (static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8)
            : (static_cast<unsigned char>(bytes[i]) << 8 |
               static_cast<unsigned char>(bytes[i + 1]));
    ASSERT_LT(unit, 0x800u) << "at byte "
                            << i;  // no second mark, nothing beyond two UTF-8 bytes here
    if (unit < 0x80) {
      decoded += static_cast<char>(unit);
    } else {
      decoded += static_cast<char>(0xC0 | unit >> 6);
      decoded += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  EXPECT_EQ(decoded, expected);
}

TEST_F(Converter, StreamOutputsAreEncodedOnlyWhenAsked) {
  ConverterOptions options;
  options.outputencoding = "latin1";
  std::string book =
      XlsxBuilder::minimal({stringRow(1, {"\xc3\xa9"})}).write(dir.file("book.xlsx"));
  EXPECT_EQ(test::convertToString(book, options), "\xc3\xa9\n");
  options.encode_streams = true;
  EXPECT_EQ(test::convertToString(book, options), "\xe9\n");
}

TEST_F(Converter, UnknownEncodingIsAnOtherFailure) {
  ConverterOptions options;
  options.outputencoding = "no-such-encoding";
  // Construction accepts the unknown name; the failure comes only from convert(), when an output
  // is to be encoded.
  Gridwain book(XlsxBuilder::minimal({stringRow(1, {"a"})}).write(dir.file("book.xlsx")), options);
  EXPECT_THROW(book.convert(dir.file("out.csv")), OutputError);
}

TEST_F(Converter, UnrepresentableCharacterKeepsWhatCameBefore) {
  ConverterOptions options;
  options.outputencoding = "latin1";
  options.encode_streams = true;
  Gridwain book(XlsxBuilder::minimal({stringRow(1, {"a"}) + stringRow(2, {"\xc3\xa9"}) +
                                      stringRow(3, {"\xe2\x82\xac"}) + stringRow(4, {"z"})})
                    .write(dir.file("book.xlsx")),
                options);
  std::ostringstream out;
  EXPECT_EQ(messageOf<OutputError>([&] { book.convert(out); }),
            dir.file("book.xlsx") +
                ": xl/worksheets/sheet1.xml: sheet \"Sheet1\": cell A3: the character U+20AC has "
                "no representation in latin1");
  EXPECT_EQ(out.str(), "a\n\xe9\n");
}

// ASCII text as UTF-16 code units, with a byte-order mark or without one.
std::string asUtf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

// Merged ranges, hyperlinks and the escape pre-pass search the sheet's bytes: a sheet in
// UTF-16 converts as the same sheet in UTF-8 does, not as one without those blocks.
TEST_F(Converter, Utf16SheetsMergeLinkAndEscapeAsUtf8Ones) {
  std::string sheet = test::worksheet(
      R"(<row r="1"><c r="A1" t="str"><v>top</v></c><c r="B1"/><c r="C1" t="str"><v>x</v></c>)"
      R"(</row><row r="2"><c r="A2" t="str"><v>a&#13;b</v></c></row>)",
      "",
      R"(<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>)"
      R"(<hyperlinks><hyperlink ref="C1" r:id="rId1"/></hyperlinks>)");
  auto convertSheet = [&](const std::string& part) {
    XlsxBuilder book = XlsxBuilder::minimal({""});
    book.replace("xl/worksheets/sheet1.xml", part);
    book.add("xl/worksheets/_rels/sheet1.xml.rels",
             test::relationshipsPart(
                 R"(<Relationship Id="rId1" Target="http://h/" TargetMode="External"/>)"));
    ConverterOptions options;
    options.merge_cells = options.hyperlinks = options.escape_strings = true;
    return test::convertToString(book.write(dir.file("book.xlsx")), options);
  };
  const std::string expected = "top,top,<a href='http://h/'>x</a>\na\\rb\n";
  ASSERT_EQ(convertSheet(sheet), expected);
  std::string declared = sheet;
  declared.replace(declared.find("UTF-8"), 5, "UTF-16");
  for (bool bigEndian : {false, true})
    for (bool mark : {false, true})
      EXPECT_EQ(convertSheet(asUtf16(declared, bigEndian, mark)), expected)
          << "big endian " << bigEndian << ", mark " << mark;
}

// A stream keeps a small output in its own buffer until its flush, the conversion's last
// write: when that fails, the conversion fails. A null stream is no output at all.
TEST_F(Converter, StreamThatCannotBeWrittenFailsTheConversion) {
  Gridwain book(XlsxBuilder::withSheets({{"A", stringRow(1, {"a"})}, {"B", stringRow(1, {"b"})}})
                    .write(dir.file("book.xlsx")));
  for (const SheetChoice& sheet : {SheetChoice{1}, SheetChoice{kAllSheets}}) {
    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    EXPECT_EQ(messageOf<OutputError>([&] { book.convert(&full, sheet); }),
              dir.file("book.xlsx") + ": cannot write to the output stream");
  }
  EXPECT_EQ(messageOf<OutputError>(
                [&] { book.convert(OutputTarget{static_cast<std::ostream*>(nullptr)}, 1); }),
            dir.file("book.xlsx") + ": the output stream is null");
}

// Rows of two numbers, about 60 bytes of XML each; or of two empty cells.
std::string numberRows(int count, bool empty = false) {
  std::string rows;
  for (int r = 1; r <= count; ++r) {
    std::string n = std::to_string(r);
    std::string value = empty ? "" : "<v>" + n + "</v>";
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\">" + value + "</c><c r=\"B" + n + "\">" +
            value + "</c></row>";
  }
  return rows;
}

// A stream that asks for a stop at its first write, and counts what it is given.
class StoppingBuffer : public std::streambuf {
 public:
  explicit StoppingBuffer(std::stop_source& stop) : stop_(stop) {}
  std::size_t taken = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    stop_.request_stop();
    taken += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    xsputn(nullptr, 1);
    return traits_type::not_eof(c);
  }

 private:
  std::stop_source& stop_;
};

// Asked to stop, a conversion ends as a failure ends it, whether the stop comes before it,
// while one thread reads a sheet that writes nothing, or while two threads convert: a file
// output is not put in place and leaves no temporary file; a stream keeps what it was given.
TEST_F(Converter, AStopEndsTheConversionAsAFailureDoes) {
  // Some 24 MB of XML: converted on two threads unless progress is reported.
  std::string path =
      XlsxBuilder::withSheets({{"A", numberRows(400000)}}).write(dir.file("book.xlsx"));
  std::string empty =
      XlsxBuilder::withSheets({{"A", numberRows(400000, true)}}).write(dir.file("empty.xlsx"));
  auto stopped = [](Gridwain& book, const OutputTarget& target) {
    try {
      book.convert(target, 1);
    } catch (const ConversionStopped& e) {
      return e.message();
    }
    return std::string("<not stopped>");
  };
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "stopped before" : "stopped at the first progress report");
    std::stop_source stop;
    ConverterOptions options;
    options.stop = stop.get_token();
    options.skip_empty_lines = true;
    options.progress = [&](const ConversionProgress&) { stop.request_stop(); };
    Gridwain book(empty, options);
    if (before) stop.request_stop();
    EXPECT_EQ(stopped(book, FileOutput{dir.file("out.csv")}), "the conversion was stopped");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  }
  {
    // The tables are read as the converter is made, each read asking for a stop as a
    // sheet's reads do: a large table is stopped as it loads.
    std::stop_source stop;
    stop.request_stop();
    ConverterOptions options;
    options.stop = stop.get_token();
    EXPECT_THROW(Gridwain(empty, options), ConversionStopped);
  }
  {
    // A few bytes of XML that write a million records stop between records too.
    std::string gaps =
        XlsxBuilder::withSheets({{"A", stringRow(1000000, {"x"})}}).write(dir.file("gaps.xlsx"));
    std::stop_source stop;
    ConverterOptions options;
    options.stop = stop.get_token();
    std::uint64_t reported = 0;
    options.progress = [&](const ConversionProgress& progress) {
      reported = progress.rows;
      if (progress.rows > 0) stop.request_stop();
    };
    Gridwain book(gaps, options);
    std::ostringstream out;
    EXPECT_EQ(stopped(book, &out), "the conversion was stopped");
    EXPECT_GT(reported, 0u);
    EXPECT_LT(reported, 100000u);  // of a million
    std::filesystem::remove(gaps);
  }
  {
    // A small part whose few records are long texts: megabytes between records.
    std::string longRows;
    for (int r = 1; r <= 10; ++r) {
      std::string n = std::to_string(r);
      longRows += "<row r=\"" + n + "\">";
      for (char first : std::string("ABCD"))
        for (char second = 'A'; second <= 'Z'; ++second)
          longRows += std::string("<c r=\"") + first + second + n + "\" t=\"s\"><v>0</v></c>";
      longRows += "</row>";
    }
    XlsxBuilder builder = XlsxBuilder::withSheets({{"A", longRows}});
    for (XlsxBuilder::Member& member : builder.members)
      if (member.name == "[Content_Types].xml")
        member.content.insert(member.content.rfind("</Types>"),
                              R"(<Override PartName="/xl/sharedStrings.xml" ContentType=")"
                              R"(application/vnd.openxmlformats-officedocument.)"
                              R"(spreadsheetml.sharedStrings+xml"/>)");
    builder.add("xl/sharedStrings.xml",
                "<sst><si><t>" + std::string(1 << 20, 'x') + "</t></si></sst>");
    std::stop_source stop;
    ConverterOptions options;
    options.stop = stop.get_token();
    Gridwain book(builder.write(dir.file("long.xlsx")), options);
    StoppingBuffer buffer(stop);
    std::ostream stream(&buffer);
    EXPECT_EQ(stopped(book, &stream), "the conversion was stopped");
    EXPECT_LT(buffer.taken, std::size_t{100} << 20);  // of a gigabyte
    std::filesystem::remove(dir.file("long.xlsx"));
  }
  std::stop_source stop;
  ConverterOptions options;
  options.stop = stop.get_token();
  Gridwain book(path, options);
  StoppingBuffer buffer(stop);
  std::ostream stream(&buffer);
  EXPECT_EQ(stopped(book, &stream), "the conversion was stopped");
  EXPECT_GT(buffer.taken, 0u);
  EXPECT_LT(buffer.taken, test::convertToString(path).size() / 2);
}

TEST_F(Converter, OutputThatCannotBeOpenedIsAnOtherFailure) {
  Gridwain book(XlsxBuilder::minimal({stringRow(1, {"a"})}).write(dir.file("book.xlsx")));
  // Missing parent directories are not created, so opening the file fails with OutputError.
  EXPECT_THROW(book.convert(dir.file("no/such/dir/out.csv")), OutputError);
}

}  // namespace
}  // namespace gridwain
