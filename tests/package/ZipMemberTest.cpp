#include "package/ZipArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <fstream>

#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

constexpr const char* kMember = "xl/worksheets/sheet1.xml";

// What a reader got from a member: its bytes up to a failure, and the failure's message.
struct Reading {
  std::string bytes;
  std::string failure;
};

// The member read by libzip's own inflating, as every member was read before ISA-L.
Reading readWithLibzip(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  Reading reading;
  zip_file_t* file = zip_fopen(archive, kMember, 0);
  std::string chunk(1 << 16, '\0');
  for (zip_int64_t n; (n = zip_fread(file, chunk.data(), chunk.size())) != 0;) {
    if (n < 0) {
      reading.failure =
          std::string(kMember) + ": cannot read the archive member: " + zip_file_strerror(file);
      break;
    }
    reading.bytes.append(chunk, 0, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  zip_discard(archive);
  return reading;
}

Reading readWithMember(const std::string& path) {
  auto archive = ZipArchive::openPath(path);
  auto member = archive->open(*archive->findLowercase(kMember));
  Reading reading;
  std::string chunk(1 << 18, '\0');
  try {
    while (std::size_t n = member->read(chunk.data(), chunk.size()))
      reading.bytes.append(chunk, 0, n);
  } catch (const ZipError& e) {
    reading.failure = e.what();
  }
  return reading;
}

// Text that deflates to a fair share of its size, as worksheets do.
std::string sheetLikeText(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  for (int row = 1; text.size() < size; ++row) {
    state = state * 1103515245 + 12345;
    text += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(state >> 8) +
            "</v></c></row>";
  }
  return text;
}

enum class Damage { none, flippedBytes, wrongCrc, longerSize, shorterSize, truncatedData };

struct Case {
  const char* name;
  std::size_t size;  // from 1 MiB on the member is inflated on a second thread
  Damage damage;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class MemberReading : public ::testing::TestWithParam<Case> {};

// Whether ISA-L or libzip inflates, the bytes are the same, and a damaged member ends in
// libzip's own failure.
TEST_P(MemberReading, MatchesLibzip) {
  const Case& c = GetParam();
  std::string path = test::XlsxBuilder().add(kMember, sheetLikeText(c.size)).writeTemp();
  switch (c.damage) {
    case Damage::none:
      break;
    case Damage::flippedBytes:
      test::damageMemberData(path, kMember);
      break;
    case Damage::wrongCrc:
      test::changeMemberRecord(path, kMember, {.crc_xor = 1});
      break;
    case Damage::longerSize:
      test::changeMemberRecord(path, kMember, {.size_change = 1});
      break;
    case Damage::shorterSize:
      test::changeMemberRecord(path, kMember, {.size_change = -1});
      break;
    case Damage::truncatedData:
      test::changeMemberRecord(path, kMember, {.compressed_size_change = -1000});
      break;
  }
  Reading expected = readWithLibzip(path);
  Reading actual = readWithMember(path);
  // libzip checks the CRC-32 but not the recorded size: ISA-L, which checks both, must
  // leave a wrong size to libzip, which reads the member whole.
  bool libzip_fails =
      c.damage != Damage::none && c.damage != Damage::longerSize && c.damage != Damage::shorterSize;
  EXPECT_EQ(expected.failure.empty(), !libzip_fails) << expected.failure;
  EXPECT_EQ(actual.failure, expected.failure);
  std::size_t common = std::min(actual.bytes.size(), expected.bytes.size());
  EXPECT_EQ(actual.bytes.substr(0, common), expected.bytes.substr(0, common));
  if (expected.failure.empty()) {
    EXPECT_EQ(actual.bytes.size(), expected.bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Members, MemberReading,
    ::testing::Values(Case{"Small", 100'000, Damage::none}, Case{"Large", 6'000'000, Damage::none},
                      Case{"SmallFlippedBytes", 100'000, Damage::flippedBytes},
                      Case{"LargeFlippedBytes", 6'000'000, Damage::flippedBytes},
                      Case{"SmallWrongCrc", 100'000, Damage::wrongCrc},
                      Case{"LargeWrongCrc", 6'000'000, Damage::wrongCrc},
                      Case{"LongerSize", 100'000, Damage::longerSize},
                      Case{"ShorterSize", 100'000, Damage::shorterSize},
                      Case{"SmallTruncatedData", 100'000, Damage::truncatedData},
                      Case{"LargeTruncatedData", 6'000'000, Damage::truncatedData}),
    [](const auto& info) { return std::string(info.param.name); });

// Directory entries that share one member's data are refused when a member is opened,
// whether the archive is read from a file or from a stream; apart, they all read.
TEST(MemberReading, MembersSharingDataAreRefused) {
  std::string path = test::XlsxBuilder().add(kMember, sheetLikeText(100'000)).writeTemp();
  auto apart = ZipArchive::openPath(path);
  EXPECT_NO_THROW(apart->open(*apart->findLowercase(kMember)));
  test::repeatCentralEntry(path, kMember, 50);
  std::ifstream stream(path, std::ios::binary);
  std::unique_ptr<ZipArchive> archives[] = {ZipArchive::openPath(path),
                                            ZipArchive::openStream(stream)};
  for (const auto& archive : archives) {
    ASSERT_TRUE(archive);
    auto last = archive->findLowercase("000049" + std::string(kMember).substr(6));
    ASSERT_TRUE(last);
    try {
      archive->open(*last);
      ADD_FAILURE() << "members sharing data opened";
    } catch (const ZipError& error) {
      EXPECT_NE(std::string(error.what()).find("members overlap"), std::string::npos)
          << error.what();
    }
  }
}

// An archive of the one member `text`, compressed by `method`.
std::string archiveOf(const std::string& text, zip_int32_t method) {
  std::string path = test::XlsxBuilder().writeTemp();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  zip_int64_t index = zip_file_add(archive, kMember, source, ZIP_FL_OVERWRITE);
  EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 9), 0);
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

// bzip2 inflates a byte to far more than deflate does: a member is read only up to
// deflate's ratio, whatever its method, so that the tables read whole stay bounded.
TEST(MemberReading, NoMemberInflatesPastDeflatesRatio) {
  struct Inflation {
    const char* name;
    zip_int32_t method;
    std::string text;
    bool refused;
  };
  const Inflation cases[] = {
      {"deflate at its ratio", ZIP_CM_DEFLATE, std::string(20 << 20, ' '), false},
      {"stored", ZIP_CM_STORE, sheetLikeText(100'000), false},
      {"bzip2 of sheet text", ZIP_CM_BZIP2, sheetLikeText(2'000'000), false},
      {"bzip2 of blanks", ZIP_CM_BZIP2, std::string(20 << 20, ' '), true},
  };
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  for (const Inflation& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading = readWithMember(archiveOf(c.text, c.method));
    if (c.refused) {
      EXPECT_EQ(reading.failure, std::string(kMember) +
                                     ": the archive member inflates to more than 1032 times "
                                     "its compressed size");
      EXPECT_LT(reading.bytes.size(), c.text.size());
    } else {
      EXPECT_EQ(reading.failure, "");
      EXPECT_EQ(reading.bytes, c.text);
    }
  }
}

// A reader that stops early closes the member while the second thread is still ahead.
TEST(MemberReading, StopsCleanlyWhenTheReaderLeavesEarly) {
  std::string text = sheetLikeText(12'000'000);
  std::string path = test::XlsxBuilder().add(kMember, text).writeTemp();
  auto archive = ZipArchive::openPath(path);
  for (std::size_t stop : {std::size_t{0}, std::size_t{1}, std::size_t{5'000'000}}) {
    auto member = archive->open(*archive->findLowercase(kMember));
    std::string chunk(1 << 16, '\0');
    std::string read;
    while (read.size() < stop)
      read.append(chunk, 0, member->read(chunk.data(), chunk.size()));
    EXPECT_EQ(read, text.substr(0, read.size()));
  }
}

}  // namespace
}  // namespace gridwain
