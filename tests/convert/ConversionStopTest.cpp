// A stop requested by another thread ends a conversion on two threads part way.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <stop_token>
#include <streambuf>
#include <string>
#include <thread>

#include "gridwain/gridwain.h"
#include "support/TempDir.h"
#include "support/XlsxBuilder.h"

namespace gridwain {
namespace {

// Counts what it is given, and tells when the first bytes came.
class CountingBuffer : public std::streambuf {
 public:
  std::atomic<std::size_t> taken{0};

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    taken += static_cast<std::size_t>(n);
    taken.notify_all();
    return n;
  }
  int_type overflow(int_type c) override {
    xsputn(nullptr, 1);
    return traits_type::not_eof(c);
  }
};

TEST(ConversionStop, AnotherThreadStopsATwoThreadConversion) {
  std::string rows;
  for (int r = 1; r <= 400000; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
            "\"><v>2.5</v></c></row>";
  }
  test::TempDir dir;
  std::string path = test::XlsxBuilder::withSheets({{"A", rows}}).write(dir.file("book.xlsx"));
  std::stop_source stop;
  ConverterOptions options;
  options.stop = stop.get_token();
  Gridwain book(path, options);
  CountingBuffer buffer;
  std::ostream out(&buffer);
  std::jthread stopper([&] {
    buffer.taken.wait(0);
    stop.request_stop();
  });
  EXPECT_THROW(book.convert(&out, 1), ConversionStopped);
  EXPECT_LT(buffer.taken.load(), test::convertToString(path).size() / 2);
}

}  // namespace
}  // namespace gridwain
