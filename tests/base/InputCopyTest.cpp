// The one copy of an input without random access: the same bytes, seekable, whether held
// in memory or spilled into a temporary file that never shows in the directory.
#include "base/InputCopy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "support/PipeInput.h"
#include "support/TempDir.h"

namespace gridwain {
namespace {

std::string randomBytes(std::size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

class InputCopyTest : public ::testing::Test {
 protected:
  // Points temporary files at a fresh directory that a test can inspect. The variable belongs to
  // the whole process, so the destructor removes it again.
  InputCopyTest() { ::setenv("TMPDIR", temporary.path().c_str(), 1); }
  ~InputCopyTest() override { ::unsetenv("TMPDIR"); }
  test::TempDir temporary;
};

TEST_F(InputCopyTest, SameBytesSeekableInMemoryOrSpilled) {
  const std::string bytes = randomBytes(300000);
  // The 300000 bytes exceed both 70000 and 0, so the two smaller limits cover inputs too long for
  // the memory allowed.
  for (std::size_t memory_limit : {InputCopy::kMemoryLimit, std::size_t{70000}, std::size_t{0}}) {
    SCOPED_TRACE(memory_limit);
    // Each round needs a new pipe, because bytes read from a pipe are gone.
    test::PipeInput pipe(bytes);
    InputCopy copy(openInput(pipe.path()), pipe.path(), memory_limit);
    // Checked while the copy is still alive, when a spill file with a visible name would show up.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    EXPECT_EQ(copy.bytes(), bytes);
    std::istream& in = copy.stream();
    in.seekg(-10, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(bytes.size() - 10));
    in.seekg(5);
    std::string read(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(read, bytes.substr(5));
  }
}

TEST_F(InputCopyTest, EmptyInputIsAnEmptyStream) {
  test::PipeInput pipe("");
  InputCopy copy(openInput(pipe.path()), pipe.path());
  EXPECT_EQ(copy.bytes(), "");
  EXPECT_EQ(copy.stream().get(), std::char_traits<char>::eof());
}

// An input without end is refused at the size limit, whether it is held in memory or
// spilled when it gets there; up to the limit it is copied whole.
TEST_F(InputCopyTest, InputsLongerThanTheSizeLimitAreRefused) {
  constexpr std::size_t kLimit = std::size_t{2} << 20;
  const std::string atTheLimit = randomBytes(kLimit);
  test::PipeInput pipe(atTheLimit);
  EXPECT_EQ(InputCopy(openInput(pipe.path()), pipe.path(), 1 << 16, kLimit).bytes(), atTheLimit);
  for (std::size_t memory_limit : {std::size_t{1} << 16, kLimit * 2}) {
    try {
      InputCopy(openInput("/dev/zero"), "/dev/zero", memory_limit, kLimit);
      ADD_FAILURE() << "/dev/zero copied";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(),
                   "/dev/zero: longer than 2 MiB, the most an input read as a stream may hold; "
                   "give it as a file");
    }
  }
}

TEST_F(InputCopyTest, FailuresNameTheInput) {
  test::TempDir dir;
  try {
    openInput(dir.file("missing"));
    ADD_FAILURE() << "no failure";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("missing") + ": cannot open: No such file or directory");
  }
  ::setenv("TMPDIR", dir.file("missing").c_str(), 1);
  test::PipeInput pipe(randomBytes(1000));
  try {
    InputCopy(openInput(pipe.path()), "-", 10);
    ADD_FAILURE() << "no failure";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "standard input: cannot create a temporary file for it: No such file or directory");
  }
}

TEST_F(InputCopyTest, OnlyInputsWithoutRandomAccessAreCopied) {
  test::TempDir dir;
  std::string file = dir.file("book.xlsx");
  { std::ofstream(file) << "PK"; }
  test::PipeInput pipe("PK");
  EXPECT_TRUE(needsCopy("-"));
  EXPECT_TRUE(needsCopy(pipe.path()));
  EXPECT_FALSE(needsCopy(file));
  EXPECT_FALSE(needsCopy(dir.path()));           // a directory is walked instead
  EXPECT_FALSE(needsCopy(dir.file("missing")));  // fails as an invalid workbook, by its path
}

}  // namespace
}  // namespace gridwain
