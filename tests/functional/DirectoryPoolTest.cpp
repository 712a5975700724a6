// A directory walk converted by a pool of workers leaves exactly what the walk on one
// thread leaves: standard output, messages, status and every file on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;

// One file of a tree: a workbook with one sheet, two or forty, text that is no workbook,
// or a symbolic link to `target`.
struct TreeFile {
  enum Kind { book, twoSheets, fortySheets, thousandsOfRows, notABook, link };
  std::string path;
  Kind kind = book;
  std::string target = "";
};

struct Case {
  std::string name;
  std::vector<TreeFile> files;
  std::vector<std::string> directories;  // made before the run, such as an output directory
  std::vector<std::string> args;
  bool fails = false;
  // Whether the failure comes after some files and before others whatever the listing's
  // order, as a case of one failing file among many sets it.
  bool failsPartWay = true;
};

void makeTree(const std::string& root, const Case& c) {
  for (const std::string& directory : c.directories)
    fs::create_directories(root + "/" + directory);
  for (const TreeFile& file : c.files) {
    std::string path = root + "/" + file.path;
    fs::create_directories(fs::path(path).parent_path());
    if (file.kind == TreeFile::notABook) {
      std::ofstream(path) << "a,b\n1,2\n";
      continue;
    }
    if (file.kind == TreeFile::link) {
      fs::create_symlink(file.target, path);
      continue;
    }
    std::vector<std::string> sheets{test::stringRow(1, {"from " + file.path})};
    if (file.kind == TreeFile::twoSheets) sheets.push_back(test::stringRow(2, {file.path, "2"}));
    for (int i = 2; file.kind == TreeFile::fortySheets && i <= 40; ++i)
      sheets.push_back(test::stringRow(i, {file.path, std::to_string(i)}));
    for (int i = 2; file.kind == TreeFile::thousandsOfRows && i <= 3000; ++i)
      sheets[0] += test::stringRow(i, {file.path, std::to_string(i), "text"});
    test::XlsxBuilder::minimal(sheets).write(path);
  }
}

// Every entry below `root` by relative path: a CSV file's content, "<dir>" for a directory,
// the size of a workbook. Temporary files left behind show as entries too.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    std::string content = entry.is_symlink() ? "<link to " + fs::read_symlink(entry).string() + ">"
                          : entry.is_directory() ? "<dir>"
                                                 : test::readFile(entry.path().string());
    if (content.starts_with("PK")) content = "<workbook of " + std::to_string(content.size()) + ">";
    tree[relative] = content;
  }
  return tree;
}

struct Outcome {
  test::ProcessResult result;
  std::map<std::string, std::string> tree;
};

// Builds the tree afresh in `root` (the same names in the same order, so the file system
// lists them in the same order) and converts it with `workers`.
Outcome convertWith(const std::string& root, const Case& c, const std::string& workers) {
  fs::remove_all(root);
  fs::create_directories(root);
  makeTree(root, c);
  ::setenv("GRIDWAIN_DIRECTORY_WORKERS", workers.c_str(), 1);
  Outcome outcome{test::runGridwain(c.args, root), {}};
  ::unsetenv("GRIDWAIN_DIRECTORY_WORKERS");
  outcome.tree = snapshot(root);
  return outcome;
}

std::vector<TreeFile> manyBooks(const std::string& directory, int count,
                                TreeFile::Kind kind = TreeFile::book,
                                const std::string& stem = "book") {
  std::vector<TreeFile> files;
  for (int i = 0; i < count; ++i)
    files.push_back({directory + "/" + stem + std::to_string(i) + ".xlsx", kind});
  return files;
}

// Workbooks of the given stems, separated by spaces, in `directory`.
std::vector<TreeFile> namedBooks(const std::string& directory, const std::string& stems,
                                 TreeFile::Kind kind) {
  std::vector<TreeFile> files;
  std::istringstream words(stems);
  for (std::string stem; words >> stem;)
    files.push_back({directory + "/" + stem + ".xlsx", kind});
  return files;
}

// `count` links in `directory`, the i-th to `stem` + i + ".csv".
std::vector<TreeFile> linksTo(const std::string& directory, int count, const std::string& stem) {
  std::vector<TreeFile> files;
  for (int i = 0; i < count; ++i)
    files.push_back({directory + "/link" + std::to_string(i), TreeFile::link,
                     stem + std::to_string(i) + ".csv"});
  return files;
}

std::vector<TreeFile> join(std::vector<std::vector<TreeFile>> parts) {
  std::vector<TreeFile> files;
  for (auto& part : parts)
    files.insert(files.end(), part.begin(), part.end());
  return files;
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DirectoryPool, ConvertsEveryTreeAsOneWorkerDoes) {
  const std::vector<Case> cases{
      {"nested, beside the inputs",
       join({manyBooks("dir", 6), manyBooks("dir/sub", 5), manyBooks("dir/sub/deeper", 4)}),
       {},
       {"dir"}},
      {"into an existing directory",
       join({manyBooks("dir", 8), manyBooks("dir/sub", 8, TreeFile::book, "sub")}),
       {"out"},
       {"dir", "out"}},
      {"a failing file among many",
       join({manyBooks("dir", 10),
             {{"dir/bad.xlsx", TreeFile::notABook}},
             manyBooks("dir", 20, TreeFile::book, "more")}),
       {"out"},
       {"dir", "out"},
       true},
      {"two inputs into one output",
       join({manyBooks("dir/a", 6), manyBooks("dir/b", 6)}),
       {"out"},
       {"dir", "out"},
       true},
      {"two inputs side by side into one output",
       join({manyBooks("dir", 5),
             {{"dir/x.xlsx"}, {"dir/x.xlsm"}},
             manyBooks("dir", 10, TreeFile::book, "more")}),
       {"out"},
       {"dir", "out"},
       true},
      {"all sheets, per-sheet directories beside the inputs",
       join({manyBooks("dir", 6, TreeFile::twoSheets),
             manyBooks("dir/sub", 6, TreeFile::twoSheets)}),
       {},
       {"-a", "dir"}},
      {"all sheets, two inputs into one directory of sheets",
       join({manyBooks("dir/a", 6, TreeFile::twoSheets),
             manyBooks("dir/b", 6, TreeFile::twoSheets)}),
       {"out"},
       {"-a", "dir", "out"},
       true},
      // More files than may be held for their turn: the walk goes on alone.
      {"all sheets, workbooks of forty sheets, into an existing directory",
       manyBooks("dir", 8, TreeFile::fortySheets),
       {"out"},
       {"-a", "dir", "out"}},
      // Links that lead nowhere until a directory of sheets is made: a conversion ahead of
      // its turn must not make one lead into it, and be walked, instead of failing. The
      // names of the second case list slow workbooks, the link, then its workbook on ext4
      // here, where the walk went on past the link in half the runs.
      {"all sheets, links to where directories of sheets go",
       join({manyBooks("dir", 12, TreeFile::twoSheets), linksTo("dir", 12, "../out/book")}),
       {"out"},
       {"-a", "dir", "out"},
       true,
       false},
      {"all sheets, a link to where a directory of sheets goes after slow workbooks",
       join({namedBooks("dir", "f8 f39 f19 f12 f29 f18 f33 f36 f31 f21 f1 f37 f14 f27 f32 f38 f16",
                        TreeFile::thousandsOfRows),
             {{"dir/x.xlsx"}, {"dir/zlink", TreeFile::link, "../out/x.csv"}}}),
       {"out"},
       {"-a", "dir", "out"},
       true,
       false},
      {"all sheets, a failing file, into an existing directory",
       join({manyBooks("dir", 8, TreeFile::twoSheets),
             {{"dir/x.xlsx", TreeFile::notABook}},
             manyBooks("dir/sub", 8, TreeFile::twoSheets, "sub")}),
       {"out"},
       {"-a", "dir", "out"},
       true},
  };
  test::TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = scratch.file("tree");
    Outcome alone = convertWith(root, c, "1");
    ASSERT_EQ(alone.result.status, c.fails ? 1 : 0) << alone.result.err;
    if (c.fails && c.failsPartWay) {
      // The failure must come after some files and before others, or it shows nothing.
      std::size_t reached = lineCount(alone.result.out);
      EXPECT_GT(reached, 1u);
      EXPECT_LT(reached, c.files.size());
    }
    for (const char* workers : {"2", "3"}) {
      SCOPED_TRACE(std::string(workers) + " workers");
      Outcome pooled = convertWith(root, c, workers);
      EXPECT_EQ(pooled.result.status, alone.result.status);
      EXPECT_EQ(pooled.result.out, alone.result.out);
      EXPECT_EQ(pooled.result.err, alone.result.err);
      EXPECT_EQ(pooled.tree, alone.tree);
    }
  }
}

// A walk that may start no thread, or only one, converts every file as the walk on one
// thread does: a worker that cannot be started is done without. Threads are held back by
// RLIMIT_NPROC, which binds only a user other than root.
TEST(DirectoryPool, ConvertsWithTheThreadsItCanStart) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as a user of few processes";
  const Case c{"into an existing directory", manyBooks("dir", 6), {"out"}, {"dir", "out"}};
  test::TempDir scratch;
  fs::permissions(scratch.path(), fs::perms::all);
  std::string root = scratch.file("tree");
  Outcome alone = convertWith(root, c, "1");
  ASSERT_EQ(alone.result.status, 0) << alone.result.err;
  ASSERT_EQ(alone.tree.count("out/book5.csv"), 1u);
  for (const char* processes : {"1", "2"}) {
    SCOPED_TRACE(std::string("at most ") + processes + " threads");
    fs::remove_all(root);
    makeTree(root, c);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(root, fs::perms::all);
    ::setenv("GRIDWAIN_DIRECTORY_WORKERS", "2", 1);
    test::ProcessResult limited = test::runProcess(
        {"/usr/bin/setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", "/bin/bash", "-c",
         // The leak check of a sanitized build needs a thread of its own at the end.
         std::string(
             "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; ulimit -u ") +
             processes + " && exec " + GRIDWAIN_BINARY + " dir out"},
        root);
    ::unsetenv("GRIDWAIN_DIRECTORY_WORKERS");
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, alone.result.out);
    EXPECT_EQ(snapshot(root), alone.tree);
  }
}

}  // namespace
}  // namespace gridwain
