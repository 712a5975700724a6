// Workbooks and directory trees built to hurt: each case runs the binary in a child and
// checks its status, its message, its peak memory and, for directory mode, every file
// left behind. Fixtures are generated here, small on disk however much they claim.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;
using test::XlsxBuilder;

// The bound of a case is what the release build needs at most; the sanitizers' shadow
// memory and redzones multiply it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerFactor = 3;
// Added once, after the multiplication, so a case with the default bound of 64 MiB may use 64 * 3
// + 96 = 288 MiB under AddressSanitizer, and one with 400 MiB may use 1296.
constexpr long kSanitizerBaseMiB = 96;
#else
// Factor 1 and base 0 leave the bound of a case as it is written: 64 * 1 + 0 = 64 MiB.
constexpr long kSanitizerFactor = 1;
constexpr long kSanitizerBaseMiB = 0;
#endif

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  // Reserving the exact final size keeps the string from being moved as it grows, which matters
  // for the callers that ask for millions of copies. With `times` at 0 the result is empty.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// A workbook of one sheet holding `sheet_data_body`, with `extra` parts replaced.
std::string book(const std::string& path, const std::vector<std::string>& sheet_data_bodies,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  // The builder starts from a complete workbook, so a case spells out no more than the parts it
  // distorts. Replacements are applied in the order of `extra`.
  XlsxBuilder builder = XlsxBuilder::minimal(sheet_data_bodies);
  for (const auto& [member, content] : extra)
    builder.replace(member, content);
  // This loop runs after the replacements, so a content types part handed in through `extra` gets
  // the two overrides as well, as the oversized ones do. The member is taken by reference because
  // the text is changed in place, before `write` puts the archive together.
  for (XlsxBuilder::Member& member : builder.members) {
    // The styles and shared-strings parts are read only when the content types name them.
    if (member.name != "[Content_Types].xml" || member.content.find("<Types") == std::string::npos)
      continue;
    // The search goes from the back, so the overrides become the last children of the root
    // whatever stands before them. Content without the closing tag is written unchanged.
    std::size_t end = member.content.rfind("</Types>");
    if (end != std::string::npos)
      member.content.insert(
          end,
          R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
          R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)");
  }
  return builder.write(path);
}

std::string book(const std::string& path, const std::string& sheet_data_body,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  // Wrapping the body in a one-element vector selects the overload above; passing the string on as
  // it is would call this function again.
  return book(path, std::vector<std::string>{sheet_data_body}, extra);
}

// One row of `cells` cells from A1 on, each the shared string 0.
std::string sharedStringRow(int cells) {
  // References have two letters from the start: i = 0 gives AA1, i = 27 gives BB1, and i = 399,
  // the last one for a row of 400 cells, gives PJ1 (399 / 26 = 15 is P, 399 % 26 = 9 is J). From
  // 676 on the letters begin again at AA.
  std::string row = "<row r=\"1\">";
  for (int i = 0; i < cells; ++i)
    row += "<c r=\"" + std::string(1, static_cast<char>('A' + i / 26 % 26)) +
           static_cast<char>('A' + i % 26) + "1\" t=\"s\"><v>0</v></c>";
  return row + "</row>";
}

// A relationships part whose rId1 is a link to "http://" and `length` letters.
std::string linkTo(std::size_t length) {
  return test::relationshipsPart(R"(<Relationship Id="rId1" Target="http://)" +
                                 std::string(length, 'p') + R"(" TargetMode="External"/>)");
}

// A shared-strings part of one string of `size` bytes.
std::string sharedString(std::size_t size) {
  // The one string has index 0, which is why the cells that use this part all hold the value 0.
  // `size` counts the text alone, without the markup around it.
  return R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
         std::string(size, 'x') + "</t></si></sst>";
}

// `count` empty cells of row `row` from column A on.
std::string emptyCells(int row, int count) {
  std::string cells;
  for (int column = 1; column <= count; ++column) {
    std::string letters;
    // Column letters have no digit for zero, hence the n - 1 in both steps, and they come out last
    // letter first, hence the insertion at the front. Column 28 gives B, then (28 - 1) / 26 = 1
    // gives A, so AB; column 16384 gives D, F, X, so XFD.
    for (int n = column; n > 0; n = (n - 1) / 26)
      letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    cells += "<c r=\"" + letters + std::to_string(row) + "\"/>";
  }
  return cells;
}

std::string namedSheets(const std::string& path, const std::vector<std::string>& names) {
  // Sheets keep the order of `names`, and equal names are passed on as they are, which the case of
  // clashing output files needs. Each sheet holds the single row "x", so its CSV is known too.
  std::vector<XlsxBuilder::SheetDefinition> sheets;
  for (const std::string& name : names)
    sheets.push_back({name, test::stringRow(1, {"x"})});
  return XlsxBuilder::withSheets(sheets).write(path);
}

// A check that the workbook at `path` is still the one of the single sheet `sheet`
// (its bytes would differ in the ZIP time stamps).
std::function<void(const std::string&)> stillTheWorkbookOf(std::string path, std::string sheet) {
  // The lambda copies both strings, because it is stored in the table of cases and runs long after
  // this call has returned. The directory comes in as a parameter since it does not exist until
  // the case runs.
  return [=](const std::string& dir) {
    std::vector<SheetInfo> sheets = Gridwain(dir + "/" + path).sheets();
    // This has to be an ASSERT: it leaves the lambda when the count is wrong, so that sheets[0] is
    // not read from an empty vector.
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, sheet);
  };
}

// Everything left in the case's directory: files by relative path, links as "path -> target".
std::set<std::string> filesLeft(const std::string& root) {
  // A set makes the result independent of the order in which the file system lists entries.
  // Directories are not recorded, so an empty one goes unnoticed here; a test that cares has to
  // look for it separately. A FIFO counts as a file.
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The symlink question must come before the directory question, because is_directory() follows
    // links: a link to a directory would otherwise drop out of the set. The iterator itself does
    // not descend into such links, so files behind them appear under their real directory or not
    // at all.
    std::string relative = entry.path().lexically_relative(root).string();
    if (entry.is_symlink())
      left.insert(relative + " -> " + fs::read_symlink(entry.path()).string());
    else if (!entry.is_directory())
      left.insert(relative);
  }
  return left;
}

// Writes `bytes` into the FIFO `path` once a reader has opened it (giving up after a while,
// so that a reader that never comes does not hang the test).
std::thread feedFifo(std::string path, std::string bytes) {
  // The thread owns its copies of the path and the bytes, since it goes on running after this
  // function and its parameters are gone. The caller must join the returned thread.
  return std::thread([path = std::move(path), bytes = std::move(bytes)] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int fd = -1;
    // Opening a FIFO for writing with O_NONBLOCK fails at once while nobody has it open for
    // reading, where a plain open would wait without end. So the loop can try every 10 ms and
    // still notice the deadline.
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Giving up is no failure in itself: the thread just ends, the caller's join returns, and the
    // run's own result shows that nothing was read.
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    // With the status flags cleared the descriptor blocks again, so from here on a full pipe makes
    // `write` wait for the reader instead of failing. A workbook larger than the pipe's buffer
    // depends on this.
    for (std::size_t done = 0; done < bytes.size();) {
      // A write may take fewer bytes than offered, so `done` advances by what was accepted and the
      // next round continues from there.
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
}

// One row of the table. The cases fill it with designated initialisers, which must follow the
// order of declaration here, so a new field has to be placed with that in mind. Whatever a case
// leaves out keeps its default; `prepare` has no usable default, because the test calls it without
// asking whether it is set.
struct HostileCase {
  // It also becomes the last part of the test's name, so it must be unique within the table and
  // consist of letters, digits and underscores.
  const char* name = "";
  // Builds the fixtures inside the case's directory; returns the arguments of the run.
  std::function<std::vector<std::string>(const std::string& dir)> prepare = nullptr;
  int status = 0;
  std::string message = "";                       // part of standard error; empty: none expected
  // An empty string and an absent value differ: "" demands that nothing was printed, std::nullopt
  // leaves the output unchecked.
  std::optional<std::string> out = std::nullopt;  // standard output, when it is checked
  // Compared after scaling with the sanitizer constants, so write the figure of a plain build
  // here. Cases that name a larger bound hold more by design, such as a table of merged ranges.
  long memory_mib = 64;                           // peak resident memory of the release build
  // The fixtures count too, so a case that sets this must list its own input files beside the
  // expected outputs.
  std::optional<std::set<std::string>> files =
      std::nullopt;  // everything left in the directory afterwards
  // Started before the run, joined after it (a writer into a FIFO).
  std::function<std::thread(const std::string& dir)> feeder = nullptr;
  // More checks of the directory afterwards.
  std::function<void(const std::string& dir)> check = nullptr;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside HostileCase. Without
// it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {
 protected:
  // Runs once, before the first case of the suite, and changes the environment of the test process
  // itself, from which child processes inherit.
  static void SetUpTestSuite() {
    // Freed memory parked by AddressSanitizer would count as peak memory.
    const char* given = std::getenv("ASAN_OPTIONS");
    // Options already in the environment are kept in front, with a colon between: "a=1" becomes
    // "a=1:quarantine_size_mb=4". With none given the colon is left out too.
    std::string options = given ? std::string(given) + ":" : "";
    // The final 1 lets setenv replace the variable. With 0 a value that is already there would
    // stay and the quarantine setting would be lost.
    setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=4").c_str(), 1);
  }
};

// Runs one case of the table: build the fixtures, start the feeder if there is one, run the binary
// in the case's own directory, then compare everything it left. The checks after the timeout are
// EXPECTs, so one run reports all its deviations together.
TEST_P(HostileInput, EndsCleanlyWithinItsBounds) {
  const HostileCase& c = GetParam();
  test::TempDir dir;
  std::vector<std::string> args = c.prepare(dir.path());
  // The feeder starts before the binary because the call that runs the binary does not return
  // until the run is over. A case without one gets an empty thread, which is not joinable.
  std::thread feeder = c.feeder ? c.feeder(dir.path()) : std::thread();
  test::ProcessResult result = test::runGridwain(args, dir.path(), 60);
  // Joining has to come before the first ASSERT. An ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the whole test program.
  if (feeder.joinable()) feeder.join();

  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, c.status) << result.err;
  // A case without a message demands an entirely empty standard error, so even a stray warning
  // fails it. With a message, it is enough that the text occurs somewhere.
  if (c.message.empty())
    EXPECT_EQ(result.err, "");
  else
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  // These two guard the cases that expect a failure: a sanitizer report or an allocation that
  // failed may come with a nonzero status as well, and must not pass for the refusal the case is
  // about.
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("bad_alloc"), std::string::npos) << result.err;
  if (c.out) {
    EXPECT_EQ(result.out, *c.out);
  }
  // In the XML report (--gtest_output=xml), for the figures of a release build.
  RecordProperty("peak_rss_mib", std::to_string(result.peak_rss_kib >> 10));
  // The shift turns KiB into MiB and rounds down, so 65,900 KiB counts as 64 and still meets a
  // bound of 64.
  EXPECT_LE(result.peak_rss_kib >> 10, c.memory_mib * kSanitizerFactor + kSanitizerBaseMiB);
  if (c.files) {
    EXPECT_EQ(filesLeft(dir.path()), *c.files);
  }
  // Comes last, when the child has ended and the directory no longer changes.
  if (c.check) c.check(dir.path());
}

// Formats are numbered from 0, so the 299,999 plain ones are 0 to 299998 and the date format is
// 299999, the one the cell names. Losing or miscounting a single entry would print 45000.75 in
// some other form instead of a date.
const std::string kCellXfsOf300000 =
    "<styleSheet><cellXfs>" + repeated("<xf numFmtId=\"0\" applyNumberFormat=\"0\"/>", 299999) +
    "<xf numFmtId=\"14\"/></cellXfs></styleSheet>";

// A million cell formats as spreadsheet programs write them, some 90 MB of XML, most
// naming one of 200 custom formats; the last one a date.
std::string realisticStyles() {
  // The ids run from 164 to 363 and the codes cycle through one to eight decimals, from "0.0" to
  // "0.00000000", so neighbouring formats differ.
  std::string custom;
  for (int i = 0; i < 200; ++i)
    custom += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"0." +
              std::string(i % 8 + 1, '0') + "\"/>";
  // 1 << 20 is 1,048,576, exactly the highest count accepted: the case
  // StylesOverTheCellFormatLimit has one format more and expects a refusal. Change the two
  // together.
  constexpr int kCount = 1 << 20;
  std::string xfs;
  // About 90 bytes are set aside for each format. In the loop two of three entries name a custom
  // format and the third a low id: i = 1 gives 165, i = 2 gives 166, i = 3 gives 3. The loop stops
  // one short to leave room for the date.
  xfs.reserve(std::size_t{90} * kCount);
  for (int i = 0; i < kCount - 1; ++i)
    xfs += "<xf numFmtId=\"" + std::to_string(i % 3 ? 164 + i % 200 : i % 50) + "\" fontId=\"" +
           std::to_string(i % 40) + "\" fillId=\"" + std::to_string(i % 10) + "\" borderId=\"" +
           std::to_string(i % 7) + "\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  // Appended outside the loop so that it has the index kCount - 1 = 1048575, which the case's cell
  // uses as its style.
  xfs += R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
  return R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="200">)" +
         custom + "</numFmts><cellXfs count=\"" + std::to_string(kCount) + "\">" + xfs +
         "</cellXfs></styleSheet>";
}

// `count` sheets, each with a relationship of its own, all to the one sheet part.
std::string sheetsWithRelationships(const std::string& path, int count) {
  // Unlike manySheets, which reuses rId1 throughout, this makes the relationships part grow along
  // with the sheet list, so finding a sheet's relationship among `count` others is part of the
  // work.
  std::string sheets, rels;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    sheets += "<sheet name=\"s" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels +=
        "<Relationship Id=\"rId" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
        R"(Target="worksheets/sheet1.xml"/>)";
  }
  // Both parts must be replaced together: the ids in the sheet list are resolved through the
  // relationships part, entry i to rId i. The row given here lands in sheet1.xml, the target that
  // they share.
  return book(path, test::stringRow(1, {"x"}),
              {{"xl/workbook.xml", test::workbookPart(sheets)},
               {"xl/_rels/workbook.xml.rels", test::relationshipsPart(rels)}});
}

std::string allSheetLines(int count) {
  // Follows the names s1, s2 and so on that manySheets gives, one header line and one line "x" for
  // each sheet. For a count of 1 the result is "-------- 1 - s1", a line break, "x" and a line
  // break.
  std::string out;
  for (int i = 1; i <= count; ++i)
    out += "-------- " + std::to_string(i) + " - s" + std::to_string(i) + "\nx\n";
  return out;
}

// Many sheet elements sharing one relationship and so one part, of `rows` and `more`.
std::string manySheets(const std::string& path, int count,
                       const std::string& rows = test::stringRow(1, {"x"}),
                       std::vector<std::pair<std::string, std::string>> more = {}) {
  std::string sheets;
  for (int i = 1; i <= count; ++i)
    sheets += "<sheet name=\"s" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) +
              "\" r:id=\"rId1\"/>";
  // `more` is taken by value because it is extended here. The workbook part goes in last, so it
  // replaces one that a caller might have put into `more`.
  more.emplace_back("xl/workbook.xml", test::workbookPart(sheets));
  return book(path, rows, more);
}

// A workbook whose custom formats 164 on have the given codes, one cell format each, and
// whose one row holds `cells` cells of `value`, each styled by the next cell format in turn.
std::string bookOfCodes(const std::string& path, const std::vector<std::string>& codes,
                        std::size_t cells, const std::string& value) {
  // The codes are put into the XML as they are, so they must not contain quotes, "<" or "&".
  // `codes` must not be empty when there are cells, because the style index is taken modulo its
  // size.
  std::string numFmts, xfs, row = "<row r=\"1\">";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    numFmts +=
        "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + codes[i] + "\"/>";
    xfs += "<xf numFmtId=\"" + std::to_string(164 + i) + "\"/>";
  }
  // The cells carry no reference and so take their columns by counting on from A; more than 16384
  // of them would pass column XFD. With one code every cell has style 0, with 4000 codes and 4000
  // cells each code is used once.
  for (std::size_t i = 0; i < cells; ++i)
    row += "<c s=\"" + std::to_string(i % codes.size()) + "\"><v>" + value + "</v></c>";
  return book(path, row + "</row>",
              {{"xl/styles.xml", "<styleSheet><numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs +
                                     "</cellXfs></styleSheet>"}});
}

// The code on which the date-letter patterns backtrack longest for its length.
std::string backtrackingCode(std::size_t half) {
  // The result has 2 * half + 1 characters: half = 2 gives "][[dd", 250 gives 501 characters and 1
  // << 20 gives 2,097,153.
  return "]" + std::string(half, '[') + std::string(half, 'd');
}

// The table itself. Nothing in it runs at start-up beyond building the strings: the fixtures are
// made inside the `prepare` lambdas, one case at a time, and the lambda at the end names the tests
// after their cases.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileInput,
    ::testing::Values(
        // Number formats: classified in one pass, and printing at most a bounded text.
        HostileCase{.name = "FourThousandBacktrackingFormatCodes",
                    .prepare =
                        [](const std::string& dir) {
                          // 4000 codes of 501 characters each, and a cell for every one of them,
                          // so no code can be skipped as unused. The value is not a number and
                          // must come out unchanged.
                          bookOfCodes(dir + "/b.xlsx",
                                      std::vector<std::string>(4000, backtrackingCode(250)), 4000,
                                      "x");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = repeated("x,", 3999) + "x\n"},
        HostileCase{.name = "FormatCodePastThePatternMatchLimit",
                    .prepare =
                        [](const std::string& dir) {
                          bookOfCodes(dir + "/b.xlsx", {backtrackingCode(1 << 20)}, 1, "x");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "x\n"},
        HostileCase{.name = "ThreeMillionDecimalsFormat",
                    .prepare =
                        [](const std::string& dir) {
                          // Here the value is a number, so the format does have to be rendered,
                          // unlike in the two cases before. The code has 3,000,002 characters, and
                          // the refusal must come before a single cell has been printed.
                          bookOfCodes(dir + "/b.xlsx", {"0." + std::string(3000000, '0')}, 400,
                                      "1");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "number format longer than 1000 characters, too long to render",
                    .out = ""},
        HostileCase{.name = "YearsRepeatedFormat",
                    .prepare =
                        [](const std::string& dir) {
                          // Four million characters of code, all of them date letters: the length
                          // bound has to apply to dates as it does to decimals.
                          bookOfCodes(dir + "/b.xlsx", {repeated("yyyy", 1000000)}, 400, "45000");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "number format longer than 1000 characters, too long to render",
                    .out = ""},
        // Archives and inputs that claim more than they hold.
        HostileCase{.name = "MembersSharingOneDeflateStream",
                    .prepare =
                        [](const std::string& dir) {
                          // The same row 250,000 times over compresses to very little on disk yet
                          // inflates to megabytes, so reading it again for each entry that points
                          // to it would be costly.
                          book(dir + "/b.xlsx", repeated(test::stringRow(1, {"x"}), 250000));
                          test::repeatCentralEntry(dir + "/b.xlsx", "xl/worksheets/sheet1.xml",
                                                   1000);
                          return std::vector<std::string>{"-a", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "the archive's members overlap"},
        HostileCase{
            .name = "DevZeroAsTheInput",
            .prepare = [](const std::string&) { return std::vector<std::string>{"/dev/zero"}; },
            .status = 1,
            .message = "/dev/zero: longer than 1024 MiB, the most an input read as a "
                       "stream may hold",
            .memory_mib = 96},
        HostileCase{.name = "LinkToDevZeroAsTheInput",
                    .prepare =
                        [](const std::string& dir) {
                          // The message is expected to carry the name that was given, zero.xlsx,
                          // and not the target of the link. As with the device itself, up to 1024
                          // MiB may be read but no more than 96 MiB may be resident, so the input
                          // cannot be kept in memory.
                          fs::create_symlink("/dev/zero", dir + "/zero.xlsx");
                          return std::vector<std::string>{"zero.xlsx"};
                        },
                    .status = 1,
                    .message = "zero.xlsx: longer than 1024 MiB, the most an input read as a "
                               "stream may hold",
                    .memory_mib = 96},
        // Parts read whole or kept in tables.
        HostileCase{.name = "StylesOf300000CellFormats",
                    .prepare =
                        [](const std::string& dir) {
                          book(dir + "/b.xlsx",
                               R"(<row r="1"><c r="A1" s="299999"><v>45000.75</v></c></row>)",
                               {{"xl/styles.xml", kCellXfsOf300000}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "03-15-23\n"},
        HostileCase{.name = "StylesOfAMillionRealisticCellFormats",
                    .prepare =
                        [](const std::string& dir) {
                          book(dir + "/b.xlsx",
                               R"(<row r="1"><c r="A1" s="1048575"><v>45000.75</v></c></row>)",
                               {{"xl/styles.xml", realisticStyles()}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "03-15-23\n"},
        HostileCase{
            .name = "StylesOverTheCellFormatLimit",
            .prepare =
                [](const std::string& dir) {
                  // (1 << 20) + 1 is one format more than the limit. The sheet is empty, so the
                  // refusal does not depend on a cell using any of the formats.
                  book(dir + "/b.xlsx", "",
                       {{"xl/styles.xml", "<styleSheet><cellXfs>" +
                                              repeated("<xf/>", (1 << 20) + 1) +
                                              "</cellXfs></styleSheet>"}});
                  return std::vector<std::string>{"b.xlsx"};
                },
            .status = 1,
            .message = "gridwain: b.xlsx: xl/styles.xml: styles: more than 1048576 cell formats"},
        HostileCase{
            .name = "ContentTypesOver16MiB",
            .prepare =
                [](const std::string& dir) {
                  // 17 MiB of spaces inside a comment: no elements, hardly any tree, just length.
                  // The start still reads "<Types", so `book` adds its overrides to this part too.
                  book(dir + "/b.xlsx", "",
                       {{"[Content_Types].xml",
                         "<Types><!--" + std::string(17 << 20, ' ') + "--></Types>"}});
                  return std::vector<std::string>{"b.xlsx"};
                },
            .status = 1,
            .message = "gridwain: b.xlsx: [Content_Types].xml: part too large: over 16 MiB of XML"},
        HostileCase{
            .name = "ContentTypesOfAMillionElements",
            .prepare =
                [](const std::string& dir) {
                  // A million elements of 4 bytes are only 4 MB of text, well within the 16 MiB
                  // for the part. What has to stop this one is the bound on the size of the tree.
                  book(dir + "/b.xlsx", "",
                       {{"[Content_Types].xml",
                         "<Types>" + repeated("<a/>", 1000000) + "</Types>"}});
                  return std::vector<std::string>{"b.xlsx"};
                },
            .status = 1,
            .message = "gridwain: b.xlsx: [Content_Types].xml: part too large: its document tree "
                       "would take over 48 MiB"},
        HostileCase{.name = "FiveThousandSheetsOfOnePart",
                    .prepare =
                        [](const std::string& dir) {
                          // Sharing a part is not an error in itself: with a small part all 5000
                          // sheets are converted. The later cases of a thousand sheets show where
                          // the repeated reading is refused.
                          manySheets(dir + "/b.xlsx", 5000);
                          return std::vector<std::string>{"-a", "b.xlsx"};
                        },
                    .status = 0,
                    .out = allSheetLines(5000)},
        HostileCase{.name = "SheetsOf160000EntriesFirstSheet",
                    .prepare =
                        [](const std::string& dir) {
                          sheetsWithRelationships(dir + "/b.xlsx", 160000);
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "x\n"},
        HostileCase{.name = "SheetsOf160000EntriesLastSheetByName",
                    .prepare =
                        [](const std::string& dir) {
                          // The name belongs to the very last entry, so both the search by name
                          // and the lookup of rId160000 have to go through the full lists.
                          sheetsWithRelationships(dir + "/b.xlsx", 160000);
                          return std::vector<std::string>{"-n", "s160000", "b.xlsx"};
                        },
                    .status = 0,
                    .out = "x\n"},
        // Per-sheet files.
        HostileCase{
            .name = "SheetNameOverTheNameLimit",
            .prepare =
                [](const std::string& dir) {
                  // A file name may have 255 bytes on common Linux file systems. Of the 300
                  // letters 251 are kept, which leaves 4 for ".csv". The second sheet shows that
                  // the run goes on after the cut.
                  namedSheets(dir + "/b.xlsx", {std::string(300, 'n'), "after"});
                  return std::vector<std::string>{"-a", "b.xlsx", "out"};
                },
            .status = 0,
            .out = "",
            .files = std::set<std::string>{"b.xlsx", "out/" + std::string(251, 'n') + ".csv",
                                           "out/after.csv"}},
        HostileCase{.name = "SheetsLandingOnOneFile",
                    .prepare =
                        [](const std::string& dir) {
                          // The slash is replaced by an underscore, so the first two names meet at
                          // a_b; the last two are equal from the start. In both pairs one file
                          // takes the plain name and the other gets " (2)", and neither overwrites
                          // the other.
                          namedSheets(dir + "/b.xlsx", {"a/b", "a_b", "dup", "dup"});
                          return std::vector<std::string>{"-a", "b.xlsx", "out"};
                        },
                    .status = 0,
                    .out = "",
                    .files = std::set<std::string>{"b.xlsx", "out/a_b.csv", "out/a_b (2).csv",
                                                   "out/dup.csv", "out/dup (2).csv"}},
        // Directory mode.
        HostileCase{
            // The link lies in the output directory, not beside the input: a link in the
            // walked tree would itself be an input, reached before or after the workbook as
            // the file system lists them.
            .name = "LinkPlantedAtAnOutput",
            .prepare =
                [](const std::string& dir) {
                  fs::create_directory(dir + "/in");
                  fs::create_directory(dir + "/out");
                  namedSheets(dir + "/in/evil.xlsx", {"s"});
                  // The stream is a temporary and closes at the end of the statement, so the
                  // content is on disk before the binary starts.
                  std::ofstream(dir + "/precious") << "precious";
                  // The target of a link is resolved from the directory the link lies in, so
                  // "../precious" means the file just written in the case's directory. The name
                  // evil.csv is the output that in/evil.xlsx leads to.
                  fs::create_symlink("../precious", dir + "/out/evil.csv");
                  return std::vector<std::string>{"in", "out"};
                },
            .status = 1,
            .message =
                "gridwain: in/evil.xlsx: refusing to write out/evil.csv: it is a symbolic link",
            .files = std::set<std::string>{"in/evil.xlsx", "out/evil.csv -> ../precious",
                                           "precious"},
            .check =
                [](const std::string& dir) {
                  // The set of files shows just that the link and its target still exist. Writing
                  // through the link would leave both names in place, so the content has to be
                  // compared as well.
                  EXPECT_EQ(test::readFile(dir + "/precious"), "precious");
                }},
        HostileCase{
            .name = "LinkToADirectoryAsAllSheetsOutput",
            .prepare =
                [](const std::string& dir) {
                  fs::create_directories(dir + "/in");
                  fs::create_directories(dir + "/elsewhere");
                  namedSheets(dir + "/in/book.xlsx", {"s"});
                  // With -a a workbook gets a directory of its own for its sheets, here
                  // in/book.csv. If the run followed the link, the sheet would turn up as
                  // elsewhere/s.csv in the set of files; the empty directory itself is not listed
                  // there.
                  fs::create_directory_symlink("../elsewhere", dir + "/in/book.csv");
                  return std::vector<std::string>{"-a", "in"};
                },
            .status = 1,
            .message =
                "gridwain: in/book.xlsx: refusing to write into in/book.csv: it is a symbolic link",
            .files = std::set<std::string>{"in/book.xlsx", "in/book.csv -> ../elsewhere"}},
        // Which of the two the walk reaches first is up to the file system; either way
        // the workbook "csv" must survive.
        HostileCase{.name = "OutputNamedLikeAnotherInput",
                    .prepare =
                        [](const std::string& dir) {
                          // The expected message shows the clash: the output for in/abcd is
                          // in/csv, which is itself a workbook here. The files left are not
                          // compared as a set; the check opens in/csv and looks for its sheet "t".
                          fs::create_directory(dir + "/in");
                          namedSheets(dir + "/in/abcd", {"s"});
                          namedSheets(dir + "/in/csv", {"t"});
                          return std::vector<std::string>{"in"};
                        },
                    .status = 1,
                    .message = "gridwain: in/abcd: refusing to write in/csv: it is one of the "
                               "files being converted",
                    .check = stillTheWorkbookOf("in/csv", "t")},
        // With every sheet, a per-sheet file may name another input: in/abcd's sheet
        // "data" goes to in/csv/data.csv, a workbook of the walk.
        HostileCase{.name = "SheetFileNamedLikeAnotherInput",
                    .prepare =
                        [](const std::string& dir) {
                          // The clash lies one level deeper than in the case above, since in/csv
                          // is a directory and not an input. data.csv is a real workbook in spite
                          // of its ending.
                          fs::create_directories(dir + "/in/csv");
                          namedSheets(dir + "/in/abcd", {"data"});
                          namedSheets(dir + "/in/csv/data.csv", {"keep"});
                          return std::vector<std::string>{"-a", "in"};
                        },
                    .status = 1,
                    .message = "refusing to write in/csv/data.csv: it is one of the files being "
                               "converted",
                    .files = std::set<std::string>{"in/abcd", "in/csv/data.csv"},
                    .check = stillTheWorkbookOf("in/csv/data.csv", "keep")},
        // A FIFO where an output goes would block the walk for ever: unread, it is refused.
        HostileCase{.name = "FifoAtAnOutputOfTheWalk",
                    .prepare =
                        [](const std::string& dir) {
                          // The output is given by name and is the FIFO itself. It must be refused
                          // and left alone, so it appears in the set of files afterwards, where it
                          // is listed like a regular file.
                          fs::create_directory(dir + "/in");
                          namedSheets(dir + "/in/book.xlsx", {"s"});
                          ::mkfifo((dir + "/out.csv").c_str(), 0600);
                          return std::vector<std::string>{"in", "out.csv"};
                        },
                    .status = 1,
                    .message = "gridwain: in/book.xlsx: refusing to write out.csv: it is a FIFO "
                               "that no process reads",
                    .files = std::set<std::string>{"in/book.xlsx", "out.csv"}},
        HostileCase{.name = "FifoAtASheetFileOfTheWalk",
                    .prepare =
                        [](const std::string& dir) {
                          fs::create_directories(dir + "/in");
                          // The directory for the workbook's sheets is made beforehand so that a
                          // FIFO can stand at the exact name of the sheet's file. An existing
                          // directory is accepted; the refusal concerns the file inside.
                          fs::create_directories(dir + "/out/book.csv");
                          namedSheets(dir + "/in/book.xlsx", {"s"});
                          ::mkfifo((dir + "/out/book.csv/s.csv").c_str(), 0600);
                          return std::vector<std::string>{"-a", "in", "out"};
                        },
                    .status = 1,
                    .message = "gridwain: in/book.xlsx: refusing to write out/book.csv/s.csv: it "
                               "is a FIFO that no process reads",
                    .files = std::set<std::string>{"in/book.xlsx", "out/book.csv/s.csv"}},
        HostileCase{.name = "FifoInsideTheWalk",
                    .prepare =
                        [](const std::string& dir) {
                          // Nobody writes to this FIFO, so opening it for reading in the ordinary
                          // way would hang the walk. The line on standard output is expected all
                          // the same, as the file is announced before it is refused, and no
                          // in/pipe.csv may be left.
                          fs::create_directory(dir + "/in");
                          ::mkfifo((dir + "/in/pipe.xlsx").c_str(), 0600);
                          return std::vector<std::string>{"in"};
                        },
                    .status = 1,
                    .message = "gridwain: refusing to read in/pipe.xlsx: not a regular file",
                    .out = "Converting in/pipe.xlsx to in/pipe.csv\n",
                    .files = std::set<std::string>{"in/pipe.xlsx"}},
        HostileCase{.name = "FifoAsTheInput",
                    .prepare =
                        [](const std::string& dir) {
                          ::mkfifo((dir + "/pipe").c_str(), 0600);
                          return std::vector<std::string>{"pipe"};
                        },
                    .status = 0,
                    .out = "x\n",
                    .feeder =
                        [](const std::string& dir) {
                          // The workbook is built in a separate directory so that the case's own
                          // holds just the pipe. Its bytes are read into memory and handed to the
                          // thread, so the scratch directory may vanish when this lambda returns.
                          test::TempDir scratch;
                          std::string bytes =
                              test::readFile(namedSheets(scratch.file("b.xlsx"), {"s"}));
                          return feedFifo(dir + "/pipe", bytes);
                        }},
        // The sheet stream.
        HostileCase{.name = "HugeSheetWithMergedCells",
                    .prepare =
                        [](const std::string& dir) {
                          // 128 MiB of spaces without a tag between them. The text bound of 32 MiB
                          // has to hold for white space as well as for text that belongs to a
                          // cell.
                          book(dir + "/b.xlsx", std::string(128 << 20, ' '));
                          return std::vector<std::string>{"-m", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "gridwain: b.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": a "
                               "text of more than 32 MiB between two tags"},
        HostileCase{.name = "RowOf20000000Cells",
                    .prepare =
                        [](const std::string& dir) {
                          // A cell without a reference takes the column after the one before it.
                          // The 16384th is XFD, so the next one, XFE1, has to end the run, long
                          // before the twenty million are through.
                          book(dir + "/b.xlsx",
                               "<row r=\"1\">" + repeated("<c/>", 20000000) + "</row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "cell XFE1 lies beyond column XFD"},
        HostileCase{.name = "OneCellRepeatedInARow",
                    .prepare =
                        [](const std::string& dir) {
                          // A cell that names a column already filled replaces the earlier one, so
                          // the two million cells make a single field, and the row must not grow
                          // with them.
                          book(dir + "/b.xlsx",
                               "<row r=\"1\">" +
                                   repeated(R"(<c r="A1" t="str"><v>x</v></c>)", 2000000) +
                                   "</row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "x\n"},
        HostileCase{.name = "RowNumberOverflow",
                    .prepare =
                        [](const std::string& dir) {
                          // The distance between the two rows is 18,446,744,073,709,551,614, twice
                          // what a signed 64-bit number can hold. The message expected has no
                          // minus sign, so it concerns the second row.
                          book(dir + "/b.xlsx",
                               R"(<row r="-9223372036854775807"><c t="str"><v>a</v></c></row>)"
                               R"(<row r="9223372036854775807"><c t="str"><v>b</v></c></row>)");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "row number 9223372036854775807 is out of range"},
        HostileCase{.name = "ChainedGapsUnderTheCap",
                    .prepare =
                        [](const std::string& dir) {
                          std::string rows;
                          // Makes 39 rows, each 16,777,215 after the last. Filling the gaps with
                          // empty lines would give some 650 million of them; the first row number
                          // is refused instead, and so nothing may be printed.
                          for (long r = 16777215; r < 16777215L * 40; r += 16777215)
                            rows += "<row r=\"" + std::to_string(r) +
                                    "\"><c t=\"str\"><v>a</v></c></row>";
                          book(dir + "/b.xlsx", rows);
                          return std::vector<std::string>{"b.xlsx", "/dev/null"};
                        },
                    .status = 1,
                    .message = "row number 16777215 is out of range",
                    .out = ""},
        HostileCase{.name = "WideDimensionOverManyRows",
                    .prepare =
                        [](const std::string& dir) {
                          std::string rows;
                          for (int r = 1; r <= 2000; ++r)
                            rows += test::stringRow(r, {"x"});
                          // The sheet1.xml entry replaces the whole part, so the body given to
                          // `book` is left empty. The dimension claims 16384 columns; padding 2000
                          // rows to that width would make 32,768,000 fields out of 2000 cells.
                          book(dir + "/b.xlsx", "",
                               {{"xl/worksheets/sheet1.xml",
                                 test::worksheet(rows, R"(<dimension ref="A1:XFD1"/>)")}});
                          return std::vector<std::string>{"b.xlsx", "/dev/null"};
                        },
                    .status = 0,
                    .out = ""},
        HostileCase{.name = "ManyMergedRangesWithMergeCells",
                    .prepare =
                        [](const std::string& dir) {
                          std::string ranges;
                          // The ranges lie one below the other without overlapping: i = 0 gives
                          // A1:P256, i = 1 gives A257:P512 and i = 3999 gives A1023745:P1024000.
                          // Each covers 16 * 256 = 4096 cells, over 16 million together, so a
                          // table with an entry for each cell would not fit the bound.
                          for (int i = 0; i < 4000; ++i)
                            ranges += "<mergeCell ref=\"A" + std::to_string(1 + 256 * i) + ":P" +
                                      std::to_string(256 * (i + 1)) + "\"/>";
                          std::string sheet = test::worksheet(
                              test::stringRow(1, {"x"}), "",
                              "<mergeCells count=\"4000\">" + ranges + "</mergeCells>");
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"-m", "b.xlsx"};
                        },
                    .status = 0},
        // The parser's bounds, per token and per part.
        HostileCase{.name = "ValueTextAroundCommentProcessingInstructionOrCdata",
                    .prepare =
                        [](const std::string& dir) {
                          // The parser may deliver such a text in several pieces. Each kind of
                          // interruption is tried in a different kind of value, and in each the
                          // pieces have to be joined: 12 and 34, 56 and 78, then 90, 12 and 34.
                          book(dir + "/b.xlsx",
                               R"(<row r="1"><c r="A1" t="str"><v>12<!--x-->34</v></c>)"
                               R"(<c r="B1" t="inlineStr"><is><t>56<?pi x?>78</t></is></c>)"
                               R"(<c r="C1" t="s"><v>0</v></c></row>)",
                               {{"xl/sharedStrings.xml",
                                 "<sst><si><t>90<![CDATA[12]]>34</t></si></sst>"}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "1234,5678,901234\n"},
        HostileCase{.name = "TenMillionNestedElementsInAWorksheet",
                    .prepare =
                        [](const std::string& dir) {
                          // Here the sheer depth counts: the names are one letter long, so the
                          // separate bound on the names of open elements is not what this case is
                          // about.
                          book(dir + "/b.xlsx",
                               repeated("<a>", 10000000) + repeated("</a>", 10000000));
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "elements nested too deeply"},
        HostileCase{.name = "TenMillionNestedElementsInSharedStrings",
                    .prepare =
                        [](const std::string& dir) {
                          book(dir + "/b.xlsx", test::stringRow(1, {"x"}),
                               {{"xl/sharedStrings.xml", "<sst>" + repeated("<si>", 10000000) +
                                                             repeated("</si>", 10000000) +
                                                             "</sst>"}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "elements nested too deeply"},
        // Each name within a tag's bound, nested within the depth: 200 MiB of names open,
        // which the hand-over to expat at the comment copied twice.
        HostileCase{.name = "LongNamesNestedDeepInAWorksheet",
                    .prepare =
                        [](const std::string& dir) {
                          std::string open, close;
                          for (int i = 0; i < 200; ++i) {
                            // The number in front makes the 200 names different, and each is a
                            // little over 1 MiB, so a single tag stays under the 4 MiB allowed
                            // between two tags. Their sum passes 4 MiB at the fourth.
                            std::string name = "n" + std::to_string(i) + std::string(1 << 20, 'x');
                            open += "<" + name + ">";
                            // End tags go in front of those already there, so that the innermost
                            // element closes first and the XML is well-formed.
                            close = "</" + name + ">" + close;
                          }
                          book(dir + "/b.xlsx", open + "<!--x-->" + close);
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "the names of the elements open take more than 4 MiB"},
        HostileCase{.name = "HugeAttributeValueInAWorksheet",
                    .prepare =
                        [](const std::string& dir) {
                          book(dir + "/b.xlsx", R"(<row r="1"><c r="A1" t="str" x=")" +
                                                    std::string(300 << 20, 'a') +
                                                    R"("><v>1</v></c></row>)");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "part too large: over 4 MiB of XML between two tags"},
        HostileCase{.name = "HugeCommentInAWorksheet",
                    .prepare =
                        [](const std::string& dir) {
                          // The first row is complete before the comment begins and must have been
                          // printed by the time the error comes; the second row must not appear. A
                          // refusal halfway through does not take back what was written.
                          book(dir + "/b.xlsx", test::stringRow(1, {"x"}) + "<!--" +
                                                    std::string(300 << 20, 'c') + " -->" +
                                                    test::stringRow(2, {"y"}));
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "part too large: over 4 MiB of XML between two tags",
                    .out = "x\n"},
        HostileCase{.name = "CellBeyondColumnXfdOnEveryRow",
                    .prepare =
                        [](const std::string& dir) {
                          // BGQCV is column 1,048,576, which is 64 times the 16384 columns
                          // allowed. Padded to there, a thousand rows would have over a billion
                          // fields. The very first row has to be refused, before any output.
                          std::string rows;
                          for (int r = 1; r <= 1000; ++r)
                            rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"BGQCV" +
                                    std::to_string(r) + "\" t=\"str\"><v>x</v></c></row>";
                          book(dir + "/b.xlsx", rows);
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "cell BGQCV1 lies beyond column XFD",
                    .out = ""},
        HostileCase{.name = "LongerElementNameBeforeTheMergedBlock",
                    .prepare =
                        [](const std::string& dir) {
                          std::string rows;
                          for (int r = 1; r <= 300000; ++r)
                            rows += test::stringRow(r, {"a", "b"});
                          // "mergeCellsX" begins with the letters of "mergeCells". A search for
                          // the block by its opening letters would take the wrong element for it,
                          // so the name has to be compared to its end.
                          std::string sheet = test::worksheet(
                              rows, "<mergeCellsX/>",
                              R"(<mergeCells><mergeCell ref="A1:B1"/></mergeCells>)");
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"-m", "b.xlsx", "/dev/null"};
                        },
                    .status = 0,
                    .out = ""},
        HostileCase{.name = "MillionsOfHonestMergedRanges",
                    .prepare =
                        [](const std::string& dir) {
                          // Squares of two by two cells that do not overlap: A1:B2, A3:B4, down to
                          // A2499999:B2500000. Row 1 holds nothing but A1, so the output is a
                          // single "x" even though the first range covers B1 as well.
                          std::string ranges;
                          for (int i = 0; i < 1250000; ++i)
                            ranges += "<mergeCell ref=\"A" + std::to_string(2 * i + 1) + ":B" +
                                      std::to_string(2 * i + 2) + "\"/>";
                          std::string sheet =
                              test::worksheet(test::stringRow(1, {"x"}), "",
                                              "<mergeCells>" + ranges + "</mergeCells>");
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"-m", "b.xlsx"};
                        },
                    .status = 0,
                    .out = "x\n",
                    .memory_mib = 128},
        // The same count in a 74 KB file: one range written over and over, every copy in
        // one node of the range index.
        HostileCase{.name = "MillionsOfOneMergedRange",
                    .prepare =
                        [](const std::string& dir) {
                          // B1 holds a "y" of its own but lies within the range, so with -m it has
                          // to show the text of the anchor A1. That is why "x,x" is expected.
                          std::string sheet = test::worksheet(
                              test::stringRow(1, {"x", "y"}), "",
                              "<mergeCells>" + repeated(R"(<mergeCell ref="A1:B2"/>)", 1250000) +
                                  "</mergeCells>");
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"-m", "b.xlsx"};
                        },
                    .status = 0,
                    .out = "x,x\n",
                    .memory_mib = 128},
        HostileCase{.name = "UnfinishedHugeValueWithEscapeAndMergedCells",
                    .prepare =
                        [](const std::string& dir) {
                          // The value, its cell and the row are never closed. The 32 MiB bound has
                          // to end the run before the missing end tags come into play, and the
                          // escape early in the text must not lead to all 300 MiB being held.
                          book(dir + "/b.xlsx", R"(<row r="1"><c r="A1" t="str"><v>a&#13;b)" +
                                                    std::string(300 << 20, 'x'));
                          return std::vector<std::string>{"-e", "-m", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "a text of more than 32 MiB between two tags",
                    .memory_mib = 96},
        // A few bytes of XML that stand for megabytes of CSV, written to a full disk: the
        // first block written fails, before any of it is held in memory.
        HostileCase{
            .name = "SharedStringRepeatedOverChunksOfRows",
            .prepare =
                [](const std::string& dir) {
                  std::string rows;
                  for (int r = 1; r <= 100000; ++r)
                    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                            "\" t=\"s\"><v>0</v></c></row>";
                  // 100,000 rows of one 64 KiB string each are about 6.5 GB of CSV. Writes to
                  // /dev/full fail for lack of space, so the run ends with the system's own
                  // message as soon as it first writes out.
                  book(dir + "/b.xlsx", rows, {{"xl/sharedStrings.xml", sharedString(64 << 10)}});
                  return std::vector<std::string>{"b.xlsx", "/dev/full"};
                },
            .status = 1,
            .message = "No space left on device"},
        HostileCase{.name = "MergedRangeOverWideRowsOfOneLongText",
                    .prepare =
                        [](const std::string& dir) {
                          std::string rows = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)";
                          // The empty cells take the anchor's 64 KiB text because the range covers
                          // them, so each of these rows alone stands for 16384 * 64 KiB = 1 GiB.
                          // Even a single row must therefore reach the output in parts.
                          for (int r = 2; r <= 3; ++r)
                            rows += "<row r=\"" + std::to_string(r) + "\">" + emptyCells(r, 16384) +
                                    "</row>";
                          std::string sheet = test::worksheet(
                              rows, "", R"(<mergeCells><mergeCell ref="A1:XFD3"/></mergeCells>)");
                          book(dir + "/b.xlsx", "",
                               {{"xl/worksheets/sheet1.xml", sheet},
                                {"xl/sharedStrings.xml", sharedString(64 << 10)}});
                          return std::vector<std::string>{"-m", "b.xlsx", "/dev/full"};
                        },
                    .status = 1,
                    .message = "No space left on device"},
        // Blocks after the rows are kept as text for the fill: a block past 64 MiB of XML is
        // refused, whatever it holds.
        HostileCase{.name = "MillionsOfCopiesOfOneHyperlink",
                    .prepare =
                        [](const std::string& dir) {
                          // One element has 33 bytes, so 2,100,000 of them are 69,300,000 bytes, a
                          // little over the 67,108,864 of 64 MiB. Fewer than about 2,034,000
                          // copies would no longer reach the bound.
                          std::string sheet = test::worksheet(
                              test::stringRow(1, {"x"}), "",
                              "<hyperlinks>" +
                                  repeated(R"(<hyperlink ref="A1" r:id="rId1"/>)", 2100000) +
                                  "</hyperlinks>");
                          book(dir + "/b.xlsx", "",
                               {{"xl/worksheets/sheet1.xml", sheet},
                                {"xl/worksheets/_rels/sheet1.xml.rels",
                                 test::relationshipsPart(
                                     R"(<Relationship Id="rId1" Target="http://x/"/>)")}});
                          return std::vector<std::string>{"--hyperlinks", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "the hyperlinks block is over 64 MiB of XML",
                    .memory_mib = 192},
        HostileCase{.name = "RootStartTagWithoutEndBeforeMergedCells",
                    .prepare =
                        [](const std::string& dir) {
                          // The part is nothing but the start of a tag followed by 300 MiB of
                          // spaces, with no ">" anywhere. Looking for the end of the root's tag
                          // has to give up at 4 MiB.
                          book(dir + "/b.xlsx", "",
                               {{"xl/worksheets/sheet1.xml",
                                 "<worksheet" + std::string(300 << 20, ' ')}});
                          return std::vector<std::string>{"-m", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "part too large: over 4 MiB of XML between two tags",
                    .memory_mib = 64},
        // An anchor written again and again records its text each time: in one place, not
        // in a new one each time.
        HostileCase{.name = "OneAnchorCellWrittenTenThousandTimes",
                    .prepare =
                        [](const std::string& dir) {
                          // Ten thousand anchors of 32,000 characters come to 320 MB if every one
                          // is kept, five times the memory allowed here.
                          std::string anchor = R"(<c r="A1" t="inlineStr"><is><t>)" +
                                               std::string(32000, 'a') + "</t></is></c>";
                          std::string sheet = test::worksheet(
                              "<row r=\"1\">" + repeated(anchor, 10000) + "</row>", "",
                              R"(<mergeCells><mergeCell ref="A1:B2"/></mergeCells>)");
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"-m", "b.xlsx", "/dev/null"};
                        },
                    .status = 0,
                    .out = ""},
        // Rendered after every piece, a million pieces took minutes (the square of the
        // value's length); rendered once, they take what their bytes take.
        HostileCase{.name = "NumberCutIntoAMillionPiecesByChildElements",
                    .prepare =
                        [](const std::string& dir) {
                          // The pieces are one value: a million digits "1" in a row. As a number
                          // that is far beyond the range of a double, hence "inf".
                          book(dir + "/b.xlsx", "<row r=\"1\"><c r=\"A1\" t=\"n\"><v>" +
                                                    repeated("1<x/>", 1000000) + "</v></c></row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "inf\n"},
        HostileCase{.name = "ValueLongerThanATextInPiecesBetweenChildElements",
                    .prepare =
                        [](const std::string& dir) {
                          // Each piece is 1 MiB and so within the bound for a text between two
                          // tags. Their sum of 40 MiB is not, and a separate bound on the whole
                          // value has to catch it.
                          book(dir + "/b.xlsx",
                               "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" +
                                   repeated(std::string(1 << 20, 'x') + "<x/>", 40) +
                                   "</v></c></row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "cell A1: a value of more than 32 MiB of text",
                    .memory_mib = 128},
        // A few KB of attribute list gave every cell 3 MB of defaults: seconds a row.
        HostileCase{.name = "AttributeDefaultsOnEveryCell",
                    .prepare =
                        [](const std::string& dir) {
                          std::string subset;
                          // 3000 attributes with 1000 characters each are the 3 MB that one cell
                          // would receive, several hundred times the 4 KiB allowed. One cell in
                          // the sheet is enough, since the refusal is about the declarations.
                          for (int i = 0; i < 3000; ++i)
                            subset += "<!ATTLIST c a" + std::to_string(i) + " CDATA \"" +
                                      std::string(1000, 'd') + "\">";
                          std::string sheet = "<!DOCTYPE worksheet [" + subset + "]>" +
                                              test::worksheet(test::stringRow(1, {"x"}));
                          book(dir + "/b.xlsx", "", {{"xl/worksheets/sheet1.xml", sheet}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "more than 4 KiB of attribute defaults"},
        HostileCase{.name = "EntitiesOfTheSharedStringsBeyondATag",
                    .prepare =
                        [](const std::string& dir) {
                          std::string subset;
                          // Stops at the first size above 5 MiB, safely past the 4 MiB bound. None
                          // of the entities is referred to, so the length of the declarations
                          // alone has to be enough for the refusal.
                          for (int i = 0; subset.size() <= (5 << 20); ++i)
                            subset += "<!ENTITY e" + std::to_string(i) + " \"" +
                                      std::string(1000, 'e') + "\">";
                          book(dir + "/b.xlsx", test::stringRow(1, {"x"}),
                               {{"xl/sharedStrings.xml",
                                 "<!DOCTYPE sst [" + subset + "]>" + sharedString(1)}});
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "part too large: over 4 MiB of XML between two tags"},
        // Each sheet entry read the one part again: a 1 MB file took an hour under -a.
        HostileCase{.name = "ThousandSheetsOfOneLargePart",
                    .prepare =
                        [](const std::string& dir) {
                          // One reading of the part takes 8 MiB of XML, which is fine; a thousand
                          // readings take 8 GiB. Compare FiveThousandSheetsOfOnePart, where a tiny
                          // part shared by more sheets is accepted.
                          manySheets(dir + "/b.xlsx", 1000, repeated("<x/>", 2 << 20));
                          return std::vector<std::string>{"-a", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "do several sheets share one part?"},
        // Each sheet reads its relationships part too, and so did each entry naming it.
        HostileCase{.name = "ThousandSheetsOfOneLargeRelationshipsPart",
                    .prepare =
                        [](const std::string& dir) {
                          manySheets(dir + "/b.xlsx", 1000, test::stringRow(1, {"x"}),
                                     {{"xl/worksheets/_rels/sheet1.xml.rels",
                                       test::relationshipsPart(repeated("<x/>", 2 << 20))}});
                          return std::vector<std::string>{"-a", "b.xlsx"};
                        },
                    .status = 1,
                    .message = "do several sheets share one part?"},
        // Each link kept a copy of its target: 1,500 links to one 3 MiB target took 4.6 GB.
        HostileCase{.name = "ManyLinksToOneLongTarget",
                    .prepare =
                        [](const std::string& dir) {
                          // Every link has the cell A1 and the relationship rId1, so one output
                          // link is expected. The target alone is 3 MiB and the bound 96 MiB,
                          // which leaves room for a few copies but not for 1500.
                          book(dir + "/b.xlsx", test::stringRow(1, {"x"}),
                               {{"xl/worksheets/sheet1.xml",
                                 test::worksheet(
                                     test::stringRow(1, {"x"}), "",
                                     "<hyperlinks>" +
                                         repeated("<hyperlink ref=\"A1\" r:id=\"rId1\"/>", 1500) +
                                         "</hyperlinks>")},
                                {"xl/worksheets/_rels/sheet1.xml.rels", linkTo(3 << 20)}});
                          return std::vector<std::string>{"--hyperlinks", "b.xlsx"};
                        },
                    .status = 0,
                    .out = "<a href='http://" + std::string(3 << 20, 'p') + "'>x</a>\n",
                    .memory_mib = 96},
        // A row holds its cells' texts until it ends: dates of a wide format code, or long
        // shared strings wrapped in a link, made gigabytes of a row from a few KB.
        HostileCase{.name = "RowOfWideDates",
                    .prepare =
                        [](const std::string& dir) {
                          // The code is 7 * 140 = 980 characters long, just within the 1000 that
                          // may be rendered. At a width of 1500 for each of the 140 pieces, a date
                          // has 210,000 characters, and 256 MiB are reached after fewer than 1300
                          // of the 16384 cells.
                          bookOfCodes(dir + "/b.xlsx", {repeated("%01500y", 140)}, 16384, "1");
                          return std::vector<std::string>{"b.xlsx", "/dev/null"};
                        },
                    .status = 1,
                    .message = "row 1 holds more than 256 MiB of text of its own",
                    .memory_mib = 400},
        HostileCase{
            .name = "RowOfLongStringsInALink",
            .prepare =
                [](const std::string& dir) {
                  // 400 references to an 8 MiB string stand for 3200 MiB, and the link over the
                  // whole row makes each cell a text of its own. The target is one letter long, so
                  // the strings are what counts and not the markup.
                  book(dir + "/b.xlsx", "",
                       {{"xl/worksheets/sheet1.xml",
                         test::worksheet(
                             sharedStringRow(400), "",
                             R"(<hyperlinks><hyperlink ref="A1:XFD1" r:id="rId1"/></hyperlinks>)")},
                        {"xl/worksheets/_rels/sheet1.xml.rels", linkTo(1)},
                        {"xl/sharedStrings.xml", sharedString(8 << 20)}});
                  return std::vector<std::string>{"--hyperlinks", "b.xlsx", "/dev/null"};
                },
            .status = 1,
            .message = "row 1 holds more than 256 MiB of text of its own",
            .memory_mib = 400},
        // Anchors stay until the sheet ends: 20,000 rows of one wide date each took 4 GB.
        HostileCase{
            .name = "MergedAnchorsOfWideDates",
            .prepare =
                [](const std::string& dir) {
                  std::string rows, merges;
                  for (int r = 1; r <= 2000; ++r) {
                    // Style 1 is the second cell format, the one with the wide date code. Each row
                    // has a range and an anchor of its own, so 2000 dates of 210,000 characters
                    // make 420 MB, past the 256 MiB, while a single row stays small.
                    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                            "\" s=\"1\"><v>1</v></c></row>";
                    merges += "<mergeCell ref=\"A" + std::to_string(r) + ":B" + std::to_string(r) +
                              "\"/>";
                  }
                  book(dir + "/b.xlsx", "",
                       {{"xl/worksheets/sheet1.xml",
                         test::worksheet(rows, "", "<mergeCells>" + merges + "</mergeCells>")},
                        {"xl/styles.xml",
                         "<styleSheet><numFmts><numFmt numFmtId=\"200\" formatCode=\"" +
                             repeated("%01500y", 140) +
                             "\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf "
                             "numFmtId=\"200\"/></cellXfs></styleSheet>"}});
                  return std::vector<std::string>{"-m", "b.xlsx", "/dev/null"};
                },
            .status = 1,
            .message = "the merged cells' anchor texts take more than 256 MiB",
            .memory_mib = 400},
        // An encoded record is held whole: 400 references to an 8 MiB string made 3.2 GB.
        HostileCase{.name = "EncodedRecordOfLongStrings",
                    .prepare =
                        [](const std::string& dir) {
                          // The same row without a link converts in pieces, but here -c asks for
                          // another encoding. The 64 MiB bound of a record corresponds to eight of
                          // these strings.
                          book(dir + "/b.xlsx", sharedStringRow(400),
                               {{"xl/sharedStrings.xml", sharedString(8 << 20)}});
                          return std::vector<std::string>{"-c", "utf-16", "b.xlsx", "/dev/null"};
                        },
                    .status = 1,
                    .message = "a record of more than 64 MiB cannot be encoded",
                    .memory_mib = 400},
        // The column letters of the last reference, or the row's "r", were read again for
        // every cell: a few KB of XML took minutes.
        HostileCase{.name = "LongColumnLettersBeforeCellsWithoutReference",
                    .prepare =
                        [](const std::string& dir) {
                          // "@" is the character just before "A", so where A counts as 1 it counts
                          // as 0 and a million of them do not push the column up. The 16383 cells
                          // that follow make 16384 in total, the width of a full row.
                          book(dir + "/b.xlsx", "<row r=\"1\"><c r=\"" + std::string(1000000, '@') +
                                                    "1\"><v>1</v></c>" +
                                                    repeated("<c><v>1</v></c>", 16383) + "</row>");
                          return std::vector<std::string>{"b.xlsx", "/dev/null"};
                        },
                    .status = 0},
        HostileCase{.name = "LongRowNumberOverManyCells",
                    .prepare =
                        [](const std::string& dir) {
                          // The row number is a million characters long but its value is 1, so it
                          // is valid and the row is printed. All 400,000 cells name A1 and leave
                          // one field.
                          book(dir + "/b.xlsx", "<row r=\"" + std::string(999999, '0') + "1\">" +
                                                    repeated("<c r=\"A1\"><v>1</v></c>", 400000) +
                                                    "</row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 0,
                    .out = "1\n"},
        // Each sheet read every code its cells named again: 16 MB of codes, 3,200 sheet
        // entries of one part, took 73 s.
        HostileCase{.name = "LongFormatCodesOverManySheets",
                    .prepare =
                        [](const std::string& dir) {
                          // Four codes of 4,000,000 characters, each used by one cell of the
                          // shared sheet. Reading them anew for each of 3200 sheets would mean
                          // going through 51 GB.
                          std::string numFmts, xfs, row = "<row r=\"1\">";
                          for (int i = 0; i < 4; ++i) {
                            numFmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) +
                                       "\" formatCode=\"" + std::string(4000000, '#') + "\"/>";
                            xfs += "<xf numFmtId=\"" + std::to_string(164 + i) + "\"/>";
                            row += "<c s=\"" + std::to_string(i) + "\"><v>x</v></c>";
                          }
                          manySheets(dir + "/b.xlsx", 3200, row + "</row>",
                                     {{"xl/styles.xml", "<styleSheet><numFmts>" + numFmts +
                                                            "</numFmts><cellXfs>" + xfs +
                                                            "</cellXfs></styleSheet>"}});
                          return std::vector<std::string>{"-a", "b.xlsx"};
                        },
                    .status = 0},
        // Cells inside a value rendered it whole at each start as it grew: 91 KB took 18 s.
        HostileCase{.name = "CellsInsideAGrowingValue",
                    .prepare =
                        [](const std::string& dir) {
                          // The full value is 32,000,000 bytes, under the 32 MiB a value may have,
                          // so that bound is not the one that acts. Rendering it at each inner
                          // cell adds 1000, 2000, 3000 characters and so on, which passes 128 MiB
                          // after some 518 cells.
                          book(dir + "/b.xlsx",
                               "<row r=\"1\"><c r=\"A1\"><v>" +
                                   repeated(std::string(1000, 'x') + "<c r=\"A1\"/>", 32000) +
                                   "</v></c></row>");
                          return std::vector<std::string>{"b.xlsx"};
                        },
                    .status = 1,
                    .message = "a value rendered again and again, for more than 128 MiB of text"},
        // Sheet names cut to fit the file system all shared the numbers of their start, and
        // each walked them afresh from 2.
        HostileCase{.name = "LongSheetNamesSharingTheirStart",
                    .prepare =
                        [](const std::string& dir) {
                          std::string sheets;
                          // The numbers run from 100001 to 116000 and so have the same length.
                          // They stand after 300 equal letters, beyond the point where a name is
                          // cut, so all 16,000 sheets compete for one file name.
                          for (int i = 1; i <= 16000; ++i)
                            sheets += "<sheet name=\"" + std::string(300, 'a') +
                                      std::to_string(100000 + i) + "\" sheetId=\"" +
                                      std::to_string(i) + "\" r:id=\"rId1\"/>";
                          book(dir + "/b.xlsx", test::stringRow(1, {"x"}),
                               {{"xl/workbook.xml", test::workbookPart(sheets)}});
                          return std::vector<std::string>{"-a", "b.xlsx", "out"};
                        },
                    .status = 0},
        HostileCase{.name = "HyperlinkOfALongTargetOverAWideRow",
                    .prepare =
                        [](const std::string& dir) {
                          // ALL is column 1000 (26 * 26 + 12 * 26 + 12), so the link covers
                          // exactly the cells of the row. With a target of about 1 MiB the markup
                          // passes 64 MiB after some 64 of them.
                          std::string sheet = test::worksheet(
                              "<row r=\"1\">" + emptyCells(1, 1000) + "</row>", "",
                              R"(<hyperlinks><hyperlink ref="A1:ALL1" r:id="rId1"/></hyperlinks>)");
                          std::string target = "http://x/" + std::string(1 << 20, 'p');
                          book(
                              dir + "/b.xlsx", "",
                              {{"xl/worksheets/sheet1.xml", sheet},
                               {"xl/worksheets/_rels/sheet1.xml.rels",
                                test::relationshipsPart(R"(<Relationship Id="rId1" Target=")" +
                                                        target + R"(" TargetMode="External"/>)")}});
                          return std::vector<std::string>{"--hyperlinks", "b.xlsx", "/dev/null"};
                        },
                    .status = 1,
                    .message = "the row's hyperlinks add more than 64 MiB of markup",
                    .memory_mib = 160}),
    [](const auto& info) { return std::string(info.param.name); });

// Some 13 GB of CSV: far more than is written before a signal or a limit comes.
void writeEndlessBook(const std::string& path) {
  std::string rows;
  // All rows refer to the one 64 KiB string, so the workbook stays small and quick to build while
  // its CSV is 200,000 * 64 KiB.
  for (int r = 1; r <= 200000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"s\"><v>0</v></c></row>";
  book(path, rows, {{"xl/sharedStrings.xml", sharedString(64 << 10)}});
}

// Starts gridwain with `words` (b.xlsx out.csv) in `dir`, its standard error into
// `errorPath`, after `limit` has run in the child.
pid_t startConversion(
    const std::string& dir, const std::string& errorPath,
    const std::function<void()>& limit = [] {},
    const std::vector<std::string>& words = {"b.xlsx", "out.csv"}) {
  // The argument list is finished before the fork, so the child need not allocate for it. The
  // pointers lead into `words`, which outlives the exec; the casts are there because execv takes
  // non-const pointers, though it does not change the texts.
  std::vector<char*> argv{const_cast<char*>(GRIDWAIN_BINARY)};
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // Does not wait. The caller gets the process id, or -1 when the fork failed, and has to reap the
  // child with waitpid.
  pid_t child = ::fork();
  if (child == 0) {
    // As a terminal starts it, whatever the runner ignores: a signal ignored on entry stays
    // ignored.
    for (int signal : {SIGINT, SIGHUP})
      std::signal(signal, SIG_DFL);
    // Comes after the reset above, so that a caller can set a signal back to ignored, and runs in
    // the child alone, so limits set here do not touch the test program.
    limit();
    // Opened before the change of directory, so that a relative path would still be taken from the
    // caller's directory.
    int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // execv returns just on failure. That and any failed step before it end at _exit(127), which
    // skips the exit handlers and buffers copied from the test program; the tests see a status
    // they do not expect.
    if (err >= 0 && ::dup2(err, STDERR_FILENO) >= 0 && ::chdir(dir.c_str()) == 0)
      ::execv(GRIDWAIN_BINARY, argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits, up to ten seconds, until `done` holds.
bool waitUntil(const std::function<bool()>& done) {
  // A thousand rounds of 10 ms. `done` is asked once more after the loop and that answer is
  // returned, so it must be harmless to call repeatedly.
  for (int wait = 0; wait < 1000 && !done(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A run ended by a signal while it writes a file ends by that signal, and leaves neither
// the file nor its temporary behind.
class EndedBySignal : public ::testing::TestWithParam<int> {};

// Lets a conversion that cannot finish in time begin, sends the signal in the middle of the write,
// and checks how the process ended and what is left in its directory.
TEST_P(EndedBySignal, LeavesNoFileBehind) {
  test::TempDir dir;
  // Standard error goes to a directory of its own, so that its file does not show up among the
  // files left in the other one.
  test::TempDir errors;
  writeEndlessBook(dir.file("b.xlsx"));
  pid_t child = startConversion(dir.path(), errors.file("err"));
  ASSERT_GE(child, 0);
  // The signal comes once the temporary file is there.
  auto temporaryExists = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".gridwain-")) return true;
    return false;
  };
  // An EXPECT on purpose: if the temporary file does not appear, the test still has to go on to
  // the kill and the waitpid, or the child would be left running.
  EXPECT_TRUE(waitUntil(temporaryExists));
  ::kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The process must really die by the signal, not catch it and exit with a number, since that is
  // how a calling shell learns that it was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(filesLeft(dir.path()), std::set<std::string>{"b.xlsx"});
}

// The tests are named by the short form of the signal, such as INT or TERM.
INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A run started under nohup, or put in the background by a script, ignores the hang-up or
// the interrupt, as its caller meant: it goes on writing until a signal it does not ignore.
TEST(StartedIgnoringSignals, GoesOnThroughThem) {
  test::TempDir dir;
  test::TempDir errors;
  writeEndlessBook(dir.file("b.xlsx"));
  // These calls run after startConversion has set both signals to their defaults, so they are what
  // the new program starts with: an ignored signal stays ignored across exec.
  pid_t child = startConversion(dir.path(), errors.file("err"), [] {
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
  });
  ASSERT_GE(child, 0);
  // Gives 0 both when there is no temporary file and when it is still empty. A run that was ended
  // and cleaned up therefore looks like one that has not grown.
  auto temporarySize = [&] {
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".gridwain-")) size = entry.file_size();
    return size;
  };
  EXPECT_TRUE(waitUntil([&] { return temporarySize() > 0; }));
  ::kill(child, SIGHUP);
  ::kill(child, SIGINT);
  // Measured after both signals were sent. Had one of them ended the run, the file would be gone
  // or stay at this size, and the wait below would fail.
  std::uintmax_t before = temporarySize();
  EXPECT_TRUE(waitUntil([&] { return temporarySize() > before; })) << "stopped writing";
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // SIGTERM was not ignored, so it still ends the run in the usual way, with the cleanup checked
  // below.
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(filesLeft(dir.path()), std::set<std::string>{"b.xlsx"});
}

// A directory walk converts workbooks ahead of their turn into directories it makes for
// them: a signal removes those too, with their temporary files.
TEST(DirectoryWalkEndedBySignal, LeavesNoDirectoryMadeAheadBehind) {
  test::TempDir dir;
  test::TempDir errors;
  fs::create_directories(dir.file("in"));
  fs::create_directories(dir.file("out"));
  // None of the three can finish in time, so the workers stay on the workbooks they began with and
  // the number of temporary files settles.
  for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"})
    writeEndlessBook(dir.file("in/" + std::string(name)));
  pid_t child = startConversion(dir.path(), errors.file("err"), [] {}, {"-a", "in", "out"});
  ASSERT_GE(child, 0);
  // Searches below `out` recursively, since with -a the files lie in a directory for each
  // workbook. Exactly two temporaries mean that one workbook is being written in its turn and
  // another ahead of it.
  auto bothWorkersWrite = [&] {
    int temporaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("out")))
      temporaries += entry.path().filename().string().starts_with(".gridwain-");
    return temporaries == 2;
  };
  EXPECT_TRUE(waitUntil(bothWorkersWrite));
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // is_empty also notices directories. filesLeft would not do here, because it leaves them out.
  EXPECT_TRUE(fs::is_empty(dir.file("out")));
}

// Workbooks of many sheets converted ahead hold a file a sheet until their turn, more than
// a signal's cleanup has room to know: those beyond it are not held but written in their
// turn, so a signal still leaves no temporary file, only sheets put in place.
TEST(DirectoryWalkEndedBySignal, LeavesNoFileOfManySheetsHeldAheadBehind) {
  test::TempDir dir;
  test::TempDir errors;
  fs::create_directories(dir.file("in"));
  fs::create_directories(dir.file("out"));
  // Forty sheets, then one that never ends: the workbook in its turn holds forty files, or
  // has put them in place, while the other worker converts ahead.
  std::vector<std::string> sheets(40, test::stringRow(1, {"x"}));
  // The endless sheet is a single one and stands last, so the forty short ones are finished first
  // and the worker then stays busy with it.
  std::string endless;
  for (int r = 1; r <= 200000; ++r)
    endless += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
               "\" t=\"s\"><v>0</v></c></row>";
  sheets.push_back(endless);
  for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"})
    book(dir.file("in/" + std::string(name)), sheets,
         {{"xl/sharedStrings.xml", sharedString(64 << 10)}});
  pid_t child = startConversion(dir.path(), errors.file("err"), [] {}, {"-a", "in", "out"});
  ASSERT_GE(child, 0);
  // Counts everything below `out`, directories included, or with `temporariesOnly` just the files
  // still under their temporary names.
  auto entries = [&](bool temporariesOnly) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("out")))
      count += !temporariesOnly || entry.path().filename().string().starts_with(".gridwain-");
    return count;
  };
  // The signal comes once the outputs have not grown for 0.4 s: with every file held, 82
  // temporary files; else at least one workbook's forty sheets and its endless one.
  std::vector<int> counts;
  // Asks for three equal counts in a row, two intervals of 200 ms. The size test comes first,
  // since the indexing from the end needs three elements. More than 40 rules out a pause before
  // the first workbook's short sheets are through.
  auto settled = [&] {
    return counts.size() >= 3 && counts.back() > 40 && counts.back() == counts.end()[-2] &&
           counts.back() == counts.end()[-3];
  };
  // At most 50 rounds of 200 ms, so ten seconds. The endless files keep growing during this time,
  // but their number does not, and just the number is compared.
  for (int round = 0; round < 50 && !settled(); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    counts.push_back(entries(false));
  }
  EXPECT_TRUE(settled());
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // Finished sheets may stay, as they have their final names. What must be gone are the
  // temporaries and, by the loop below, directories with nothing in them.
  EXPECT_EQ(entries(true), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir.file("out")))
    EXPECT_FALSE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path();
}

// Past the file size limit (ulimit -f) the write fails like any other: a message, status 1
// and nothing left, where the limit's signal would have killed the run beside its temporary.
TEST(FileSizeLimit, FailsTheWriteAndLeavesNoFileBehind) {
  test::TempDir dir;
  test::TempDir errors;
  writeEndlessBook(dir.file("b.xlsx"));
  pid_t child = startConversion(dir.path(), errors.file("err"), [] {
    // 1 << 20 is 1 MiB, for the soft and the hard limit alike, so the program cannot raise it
    // again. The CSV would be thousands of times larger, so the limit is certain to be met.
    rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_GE(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The process has to end by its own exit. Exceeding the limit raises SIGXFSZ, which kills a
  // process that leaves it at its default action.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Read after waitpid, when the child can no longer add to it. "File too large" is the system's
  // text for the error of the failed write, so the message has to pass the real reason on.
  std::ifstream err(errors.file("err"));
  std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_EQ(filesLeft(dir.path()), std::set<std::string>{"b.xlsx"});
}

}  // namespace
}  // namespace gridwain
