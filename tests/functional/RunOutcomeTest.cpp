// Every run tells the truth: it ends with 0 only when it wrote everything asked, a failure
// says on a second line where and why, and a file output appears only complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;
using test::stringRow;
using test::XlsxBuilder;

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void twoSheets(const std::string& dir) {
  XlsxBuilder::withSheets({{"Data", stringRow(1, {"d"})}, {"Sums", stringRow(1, {"s"})}})
      .write(dir + "/book.xlsx");
}

// The head of an OLE2 compound file, with the name of an encryption stream as its
// directory would store it when `encrypted`.
std::string compoundFile(bool encrypted) {
  std::string bytes = "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + std::string(504, '\0');
  if (encrypted)
    for (char c : std::string("EncryptionInfo"))
      bytes += std::string{c, '\0'};
  return bytes + std::string(512, '\0');
}

// A workbook whose sheet "Code" has no relationship to a part, while its numbered part
// belongs to the sheet "Data" (macro sheets are stored so).
void sheetWithoutPart(const std::string& dir) {
  XlsxBuilder b = XlsxBuilder::withSheets({{"Data", stringRow(1, {"data"})}});
  b.replace("xl/workbook.xml",
            test::workbookPart(R"(<sheet name="Data" r:id="rId1"/><sheet name="Code" r:id=""/>)"));
  b.replace("xl/_rels/workbook.xml.rels",
            test::relationshipsPart(R"(<Relationship Id="rId1" Target="worksheets/sheet2.xml"/>)"));
  b.remove("xl/worksheets/sheet1.xml");
  b.add("xl/worksheets/sheet2.xml", test::worksheet(stringRow(1, {"data"})));
  b.write(dir + "/book.xlsx");
}

struct OutcomeCase {
  const char* name;
  std::function<void(const std::string& dir)> prepare;
  std::vector<std::string> args;
  int status;
  std::string first_line;
  std::string cause_line;                           // the line after it; empty: none
  std::set<std::string> files;                      // everything left in the directory afterwards
  std::string unwritten = "";                       // the output named as not written
  std::map<std::string, std::string> content = {};  // of some of the files
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kNoWorkbook = "not a ZIP archive but ";

std::vector<OutcomeCase> outcomeCases() {
  auto file = [](std::string name, std::string bytes) {
    return [=](const std::string& dir) { writeBytes(dir + "/" + name, bytes); };
  };
  auto zip = [](std::vector<XlsxBuilder::Member> members) {
    return [=](const std::string& dir) {
      XlsxBuilder b;
      b.members = members;
      b.write(dir + "/book.xlsx");
    };
  };
  auto withOutput = [](std::function<void(const std::string&)> then) {
    return [=](const std::string& dir) {
      twoSheets(dir);
      then(dir);
    };
  };
  std::string truncated;
  {
    test::TempDir scratch;
    twoSheets(scratch.path());
    truncated = test::readFile(scratch.file("book.xlsx"));
    truncated.resize(truncated.size() / 2);
  }
  const std::set<std::string> justTheBook{"book.xlsx"};
  return {
      // An input that is no workbook: the cause a user can act on.
      {"MissingFile",
       nullptr,
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: no such file",
       {}},
      {"EmptyFile",
       file("book.xlsx", ""),
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: empty file",
       justTheBook},
      {"CsvRenamed",
       file("book.xlsx", "a,b\n1,2\n"),
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: " + kNoWorkbook + "a text file, such as CSV",
       justTheBook},
      {"LegacyXls",
       file("book.xlsx", compoundFile(false)),
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: " + kNoWorkbook +
           "an OLE2 compound file, such as a legacy .xls workbook: save it as .xlsx",
       justTheBook},
      {"Encrypted",
       file("book.xlsx", compoundFile(true)),
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: " + kNoWorkbook + "an encrypted workbook: save it without a password",
       justTheBook},
      {"TruncatedDownload",
       file("book.xlsx", truncated),
       {"book.xlsx"},
       1,
       "Invalid xlsx file: book.xlsx",
       "book.xlsx: a truncated or damaged ZIP archive",
       justTheBook},
      {"OpenDocument",
       zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", "<document/>"}}),
       {"book.xlsx"},
       1,
       "Sheet with index 1 not found or can't be handled",
       "book.xlsx: it is an OpenDocument file (such as .ods), not an XLSX workbook",
       justTheBook},
      {"BinaryWorkbook",
       zip({{"xl/workbook.bin", "\x83\x01"}}),
       {"book.xlsx"},
       1,
       "Sheet with index 1 not found or can't be handled",
       "book.xlsx: it is an XLSB binary workbook, not an XLSX workbook",
       justTheBook},
      {"SheetListOfAnOpenDocument",
       zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", "<document/>"}}),
       {"--print-sheets", "book.xlsx"},
       1,
       "gridwain: book.xlsx: nothing to convert: it is an OpenDocument file (such as .ods), not "
       "an XLSX workbook",
       "",
       justTheBook},
      // Sheets not found name the workbook and its sheets.
      {"SheetNumberBeyondTheList",
       twoSheets,
       {"-s", "9", "book.xlsx", "o9.csv"},
       1,
       "Sheet with index 9 not found or can't be handled",
       "book.xlsx: its 2 sheets are 1 \"Data\" and 2 \"Sums\"",
       justTheBook,
       "o9.csv"},
      {"SheetNameNotFound",
       twoSheets,
       {"-n", "Total", "book.xlsx"},
       1,
       "Sheet 'Total' not found",
       "book.xlsx: its 2 sheets are 1 \"Data\" and 2 \"Sums\"",
       justTheBook},
      // A sheet without a part never takes another sheet's part.
      {"NumberedPartOfAnotherSheet",
       sheetWithoutPart,
       {"-s", "2", "book.xlsx"},
       1,
       "Sheet 2 not found",
       "book.xlsx: sheet \"Code\": it has no relationship to a part, and "
       "xl/worksheets/sheet2.xml belongs to another sheet",
       justTheBook},
      {"NumberedPartOfAnotherSheetInAllSheets",
       sheetWithoutPart,
       {"-a", "book.xlsx", "out"},
       1,
       "Sheet 2 not found",
       "book.xlsx: sheet \"Code\": it has no relationship to a part, and "
       "xl/worksheets/sheet2.xml belongs to another sheet",
       {"book.xlsx", "out/", "out/Data.csv"},
       "out/Code.csv",
       {{"out/Data.csv", "data\n"}}},
      // Every sheet of a workbook that has none is no success.
      {"NoWorkbookPart",
       zip({{"test.txt", "hello"}}),
       {"-a", "book.xlsx", "out"},
       1,
       "gridwain: book.xlsx: nothing to convert: the archive has no workbook part "
       "xl/workbook.xml (nor a content-types part)",
       "",
       justTheBook},
      {"EmptySheetList",
       [](const std::string& dir) {
         XlsxBuilder b = XlsxBuilder::minimal({});
         b.write(dir + "/book.xlsx");
       },
       {"-a", "book.xlsx"},
       1,
       "gridwain: book.xlsx: nothing to convert: its workbook part xl/workbook.xml lists no "
       "sheets",
       "",
       justTheBook},
      // A failed file output leaves what was there before, or nothing.
      {"DamagedMemberKeepsTheOldFile",
       withOutput([](const std::string& dir) {
         test::damageMemberData(dir + "/book.xlsx", "xl/worksheets/sheet2.xml");
         writeBytes(dir + "/o.csv", "old\n");
       }),
       {"-s", "2", "book.xlsx", "o.csv"},
       1,
       "gridwain: book.xlsx: xl/worksheets/sheet2.xml: sheet \"Sums\": cannot read the archive "
       "member: Zlib error: data error",
       "",
       {"book.xlsx", "o.csv"},
       "o.csv",
       {{"o.csv", "old\n"}}},
      // The directories made for the sheets go too when no sheet was written.
      {"DamagedFirstSheetLeavesNoDirectoryMade",
       withOutput([](const std::string& dir) {
         test::damageMemberData(dir + "/book.xlsx", "xl/worksheets/sheet1.xml");
       }),
       {"-a", "book.xlsx", "new/out"},
       1,
       "gridwain: book.xlsx: xl/worksheets/sheet1.xml: sheet \"Data\": cannot read the archive "
       "member: Zlib error: data error",
       "",
       justTheBook,
       "new/out/Data.csv"},
      {"ValueErrorNamesTheCell",
       [](const std::string& dir) {
         XlsxBuilder b = XlsxBuilder::minimal({R"(<row r="1"><c r="B1" s="0"><v>1</v></c></row>)"});
         b.replace(
             "[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
             R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)");
         b.add("xl/styles.xml",
               R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
               R"(<numFmts><numFmt numFmtId="0" formatCode=""/></numFmts>)"
               R"(<cellXfs><xf numFmtId="0"/></cellXfs></styleSheet>)");
         b.write(dir + "/book.xlsx");
       },
       {"book.xlsx", "o.csv"},
       1,
       "unknown format  at 0",
       "book.xlsx: xl/worksheets/sheet1.xml: sheet \"Sheet1\": cell B1",
       justTheBook,
       "o.csv"},
      // Where output must not go.
      {"FifoAtTheOutputPath",
       withOutput([](const std::string& dir) { ::mkfifo((dir + "/o.csv").c_str(), 0600); }),
       {"book.xlsx", "o.csv"},
       1,
       "gridwain: book.xlsx: refusing to write o.csv: it is a FIFO that no process reads",
       "",
       {"book.xlsx", "o.csv"}},
      {"LinkAtTheOutputPath",
       withOutput([](const std::string& dir) {
         writeBytes(dir + "/precious", "keep\n");
         fs::create_symlink("precious", dir + "/o.csv");
       }),
       {"book.xlsx", "o.csv"},
       1,
       "gridwain: book.xlsx: refusing to write o.csv: it is a symbolic link",
       "",
       {"book.xlsx", "o.csv", "precious"},
       "",
       {{"precious", "keep\n"}}},
      // A path ending in "/" names a directory: missing, it is not said to be one.
      {"MissingDirectoryEndingInASlash",
       twoSheets,
       {"book.xlsx", "out/"},
       1,
       "gridwain: book.xlsx: cannot write out/: no such directory",
       "",
       justTheBook},
      {"ExistingDirectoryEndingInASlash",
       withOutput([](const std::string& dir) { fs::create_directory(dir + "/out"); }),
       {"book.xlsx", "out/"},
       1,
       "gridwain: book.xlsx: refusing to write out/: it is a directory",
       "",
       {"book.xlsx", "out/"}},
      {"TheInputItself",
       twoSheets,
       {"book.xlsx", "book.xlsx"},
       1,
       "gridwain: book.xlsx: refusing to write book.xlsx: it is the input file book.xlsx",
       "",
       justTheBook},
      // What succeeds leaves exactly its output.
      {"BackslashMembers",
       [](const std::string& dir) {
         XlsxBuilder b = XlsxBuilder::withSheets({{"Data", stringRow(1, {"x"})}});
         for (auto& member : b.members)
           for (char& c : member.name)
             if (c == '/') c = '\\';
         b.write(dir + "/book.xlsx");
       },
       {"-a", "book.xlsx", "out"},
       0,
       "",
       "",
       {"book.xlsx", "out/", "out/Data.csv"},
       "",
       {{"out/Data.csv", "x\n"}}},
      {"NullDevice", twoSheets, {"book.xlsx", "/dev/null"}, 0, "", "", justTheBook},
  };
}

// Every path below `dir`, relative, directories with a trailing "/".
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string path = entry.path().lexically_relative(dir).string();
    files.insert(entry.is_directory() && !entry.is_symlink() ? path + "/" : path);
  }
  return files;
}

class RunOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RunOutcomes, StatusMessageCauseAndFilesLeft) {
  const OutcomeCase& c = GetParam();
  test::TempDir dir;
  if (c.prepare) c.prepare(dir.path());
  auto result = test::runGridwain(c.args, dir.path(), 20);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, c.status) << result.err;
  std::string expected_err;
  if (!c.first_line.empty()) expected_err = c.first_line + "\n";
  if (!c.cause_line.empty()) expected_err += c.cause_line + "\n";
  if (!c.unwritten.empty())
    expected_err += "gridwain: nothing was written to " + c.unwritten + "\n";
  // The error kinds end with an empty line.
  if (!c.first_line.empty() && !c.first_line.starts_with("gridwain: ") &&
      !c.first_line.starts_with("Sheet '"))
    expected_err += "\n";
  EXPECT_EQ(result.err, expected_err);
  EXPECT_EQ(filesIn(dir.path()), c.files);
  for (const auto& [name, text] : c.content)
    EXPECT_EQ(test::readFile(dir.file(name)), text) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, RunOutcomes, ::testing::ValuesIn(outcomeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The command line a run drops to "nobody" with when root, whom no permission stops.
std::vector<std::string> asUnprivileged(std::vector<std::string> args) {
  std::vector<std::string> argv;
  if (::geteuid() == 0)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.emplace_back(GRIDWAIN_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A file its reader may not open says so. Root opens any file, so as root the run drops
// to the unprivileged user "nobody" that a permission denies it to.
TEST(RunOutcomes, AFileWithoutReadPermissionSaysSo) {
  test::TempDir dir;
  twoSheets(dir.path());
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.file("book.xlsx"), fs::perms::none);
  auto result = test::runProcess(asUnprivileged({"book.xlsx"}), dir.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "Invalid xlsx file: book.xlsx\nbook.xlsx: permission denied\n\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"book.xlsx"}));
}

// The output is renamed into place, which the directory allows; but writing over a file
// needs the right to write that file, as a shell's ">" would.
TEST(RunOutcomes, AnOutputItsUserMayNotWriteIsLeftAsItWas) {
  test::TempDir dir;
  twoSheets(dir.path());
  fs::permissions(dir.path(), fs::perms::all);
  writeBytes(dir.file("out.csv"), "precious\n");
  fs::permissions(dir.file("out.csv"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto result = test::runProcess(asUnprivileged({"book.xlsx", "out.csv"}), dir.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "gridwain: book.xlsx: cannot write out.csv: Permission denied\n");
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "precious\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"book.xlsx", "out.csv"}));
}

// A private file stays private when its content is replaced, and as root keeps its owner.
TEST(RunOutcomes, AReplacedFileKeepsItsPermissionsAndOwner) {
  test::TempDir dir;
  twoSheets(dir.path());
  writeBytes(dir.file("out.csv"), "old\n");
  ::chmod(dir.file("out.csv").c_str(), 0640);
  uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.file("out.csv").c_str(), owner, owner), 0);
  }
  auto result = test::runGridwain({"book.xlsx", "out.csv"}, dir.path(), 20);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "d\n");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("out.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(status.st_uid, owner);
}

// A FIFO that a process reads is written in place, as a pipeline expects.
TEST(RunOutcomes, AFifoWithAReaderIsWrittenInPlace) {
  test::TempDir dir;
  twoSheets(dir.path());
  auto result = test::runProcess(
      {"/bin/sh", "-c",
       "G=" GRIDWAIN_BINARY "; mkfifo o.csv; cat o.csv > got & \"$G\" book.xlsx o.csv; wait"},
      dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::readFile(dir.file("got")), "d\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"book.xlsx", "got", "o.csv"}));
}

// Standard input redirected from the workbook is that workbook: an output naming it is
// refused as the path itself would be, while another output is written.
TEST(RunOutcomes, StandardInputFromTheOutputFileIsRefused) {
  test::TempDir dir;
  twoSheets(dir.path());
  const std::string book = test::readFile(dir.file("book.xlsx"));
  auto refused = test::runProcess(
      {"/bin/sh", "-c", "\"" GRIDWAIN_BINARY "\" - book.xlsx < book.xlsx"}, dir.path());
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.err,
            "gridwain: -: refusing to write book.xlsx: it is the input file /dev/stdin\n");
  EXPECT_EQ(test::readFile(dir.file("book.xlsx")), book);
  auto written = test::runProcess(
      {"/bin/sh", "-c", "\"" GRIDWAIN_BINARY "\" - out.csv < book.xlsx"}, dir.path());
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "d\n");
}

// Two runs writing every sheet into one directory at once: each file is wholly one
// run's, never a mixture, and no temporary file stays.
TEST(RunOutcomes, ConcurrentRunsIntoOneDirectoryNeverMix) {
  test::TempDir dir;
  auto bigSheets = [&](const std::string& name, const std::string& text) {
    std::string rows;
    for (int r = 1; r <= 20000; ++r)
      rows += stringRow(r, {text, std::to_string(r)});
    XlsxBuilder::withSheets({{"A", rows}, {"B", rows}}).write(dir.file(name));
    std::string csv;
    for (int r = 1; r <= 20000; ++r)
      csv += text + "," + std::to_string(r) + "\n";
    return csv;
  };
  const std::string first = bigSheets("first.xlsx", "first");
  const std::string second = bigSheets("second.xlsx", "second");
  for (int round = 0; round < 3; ++round) {
    auto result = test::runProcess(
        {"/bin/sh", "-c",
         "G=" GRIDWAIN_BINARY
         "; \"$G\" -a first.xlsx out & \"$G\" -a second.xlsx out & wait %1 && wait %2"},
        dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesIn(dir.file("out")), (std::set<std::string>{"A.csv", "B.csv"}));
    for (const char* name : {"A.csv", "B.csv"}) {
      std::string text = test::readFile(dir.file("out/") + name);
      EXPECT_TRUE(text == first || text == second) << name << " mixes both runs";
    }
  }
}

}  // namespace
}  // namespace gridwain
