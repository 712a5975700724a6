// The pool of a directory walk: conversions run ahead of their turn, but their outputs are
// put in place only in the walk's order, and only what a walk on one thread would write.
#include "cli/ConversionPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

namespace fs = std::filesystem;

class ConversionPoolTest : public ::testing::Test {
 protected:
  ConversionPoolTest() { fs::create_directories(root.file("out")); }

  std::string book(const std::string& name) {
    std::string path = root.file(name);
    test::XlsxBuilder::minimal({test::stringRow(1, {"from " + name})}).write(path);
    return path;
  }
  std::string notABook(const std::string& name) {
    std::string path = root.file(name);
    std::ofstream(path) << "a,b\n";
    return path;
  }
  std::string output(const std::string& name) const { return root.file("out/" + name); }

  // A pool over `plan` whose conversions write into a shared ledger and count themselves.
  ConversionPool pool(std::vector<WalkEntry> plan) {
    std::vector<std::string> inputs;
    for (const WalkEntry& entry : plan)
      inputs.push_back(entry.input);
    ledger = makeOutputLedger(inputs);
    return ConversionPool(
        std::move(plan), 2, 4,
        [this](const WalkEntry& entry, const std::shared_ptr<OutputStaging>& staging) {
          convert(entry, staging);
        });
  }
  // Converts `entry` ahead of its turn (every sheet into a directory with `allSheets`),
  // then counts it as ended.
  void convert(const WalkEntry& entry, const std::shared_ptr<OutputStaging>& staging,
               ConverterOptions options = {}, bool allSheets = false) {
    options.ledger = ledger;
    options.staging = staging;
    try {
      if (allSheets)
        Gridwain(entry.input, options).convert(DirectoryOutput{entry.output}, kAllSheets);
      else
        Gridwain(entry.input, options).convert(FileOutput{entry.output}, 1);
    } catch (...) {
      finished(entry);
      throw;
    }
    finished(entry);
  }
  void finished(const WalkEntry& entry) {
    std::scoped_lock lock(mutex);
    ended.push_back(entry.input);
    changed.notify_all();
  }
  void awaitEndOf(const std::string& input) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return std::find(ended.begin(), ended.end(), input) != ended.end(); });
  }
  // Waits until `count` conversions ahead have ended, whatever their outcome.
  void awaitEnded(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended.size() >= count; });
  }
  // Every entry of the output directory, temporary files included.
  std::set<std::string> outputs() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.file("out")))
      names.insert(entry.path().filename().string());
    return names;
  }

  test::TempDir root;
  std::shared_ptr<OutputLedger> ledger;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> ended;
};

// Both conversions end before the walk takes either, so the second one's check when it
// opened its output saw no clash: only the check in its turn can refuse it.
TEST_F(ConversionPoolTest, AnOutputAnEarlierFileTookIsRefusedInItsTurn) {
  std::vector<WalkEntry> plan{{book("a.xlsx"), output("x.csv")}, {book("b.xlsx"), output("x.csv")}};
  ConversionPool walk = pool(plan);
  awaitEnded(2);
  EXPECT_EQ(outputs().size(), 2u);  // both kept under temporary names, neither in place
  EXPECT_FALSE(outputs().contains("x.csv"));
  ASSERT_TRUE(walk.take(0, plan[0]));
  EXPECT_FALSE(walk.take(1, plan[1]));
  EXPECT_EQ(outputs(), std::set<std::string>{"x.csv"});
  EXPECT_EQ(test::readFile(output("x.csv")), "from a.xlsx\n");
}

TEST_F(ConversionPoolTest, AFailedFileDropsTheWorkAfterItAndTheWalkGoesOn) {
  std::vector<WalkEntry> plan{{book("a.xlsx"), output("a.csv")},
                              {notABook("bad.xlsx"), output("bad.csv")},
                              {book("c.xlsx"), output("c.csv")}};
  ConversionPool walk = pool(plan);
  awaitEnded(3);
  ASSERT_TRUE(walk.take(0, plan[0]));
  EXPECT_FALSE(walk.take(1, plan[1]));
  // The walk now converts bad.xlsx itself: nothing of c.xlsx may be on disk.
  EXPECT_EQ(outputs(), std::set<std::string>{"a.csv"});
  EXPECT_TRUE(walk.take(2, plan[2]));  // converted again, after the failure
  EXPECT_EQ(outputs(), (std::set<std::string>{"a.csv", "c.csv"}));
  EXPECT_EQ(ended.size(), 4u);
}

// A program that saves b.xlsx while the walk is still on a.xlsx: the walk on one thread would
// convert the new b.xlsx, so the conversion ahead of its turn, of the old one, is dropped.
TEST_F(ConversionPoolTest, AnInputChangedAfterItsConversionAheadIsConvertedAgainInItsTurn) {
  struct Change {
    const char* name;
    void (*apply)(const std::string& path, const std::string& fresh);
  };
  const Change changes[] = {
      {"renamed over",
       [](const std::string& path, const std::string& fresh) { fs::rename(fresh, path); }},
      {"rewritten in place", [](const std::string& path, const std::string& fresh) {
         std::ofstream(path, std::ios::binary | std::ios::trunc) << test::readFile(fresh);
       }}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    fs::remove_all(root.file("out"));
    fs::create_directories(root.file("out"));
    ended.clear();
    std::vector<WalkEntry> plan{{book("a.xlsx"), output("a.csv")},
                                {book("b.xlsx"), output("b.csv")}};
    ConversionPool walk = pool(plan);
    awaitEnded(2);
    std::string fresh = root.file("fresh.xlsx");
    test::XlsxBuilder::minimal({test::stringRow(1, {"saved again, longer than before"})})
        .write(fresh);
    change.apply(plan[1].input, fresh);
    ASSERT_TRUE(walk.take(0, plan[0]));
    EXPECT_FALSE(walk.take(1, plan[1]));
    EXPECT_EQ(outputs(), std::set<std::string>{"a.csv"});  // nothing of the old b.xlsx
  }
}

TEST_F(ConversionPoolTest, AWalkThatLeavesThePlanTakesNothingFromIt) {
  std::vector<WalkEntry> plan{{book("a.xlsx"), output("a.csv")}, {book("b.xlsx"), output("b.csv")}};
  ConversionPool walk = pool(plan);
  awaitEnded(2);
  EXPECT_FALSE(walk.take(0, {plan[0].input, output("elsewhere.csv")}));
  EXPECT_FALSE(walk.take(1, plan[1]));
  EXPECT_TRUE(outputs().empty());
}

// All sheets into out/d: a.xlsx, whose sheets the pattern leaves out, writes nothing but
// the directory, and converts only once c.xlsx, ahead of its turn, has made it. The failure
// of bad.xlsx drops c.xlsx's work, but the directory stays: in its turn a.xlsx wrote into
// it, as a walk on one thread would have left it.
TEST_F(ConversionPoolTest, ADroppedConversionLeavesADirectoryAnEarlierFileWroteInto) {
  std::string directory = output("d");
  std::vector<WalkEntry> plan{
      {book("a.xlsx"), directory}, {notABook("bad.xlsx"), directory}, {book("c.xlsx"), directory}};
  ledger = makeOutputLedger({plan[0].input, plan[1].input, plan[2].input});
  ConversionPool walk(plan, 2, 4,
                      [&](const WalkEntry& entry, const std::shared_ptr<OutputStaging>& staging) {
                        ConverterOptions options;
                        if (entry.input == plan[0].input) {
                          awaitEndOf(plan[2].input);
                          options.include_sheet_pattern = {"^no such sheet$"};
                        }
                        convert(entry, staging, options, true);
                      });
  ASSERT_TRUE(walk.take(0, plan[0]));
  EXPECT_FALSE(walk.take(1, plan[1]));
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
}  // namespace gridwain
