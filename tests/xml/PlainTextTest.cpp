#include "xml/PlainText.h"

#include <gtest/gtest.h>

#include <string>

namespace gridwain {
namespace {

// The run end as the byte rule defines it, one byte at a time.
std::size_t runEndByBytes(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  while (i < bytes.size() && isPlainTextByte(bytes[i]))
    ++i;
  return i;
}

// Every byte that ends a run, at every position of runs of every length up to a few
// steps of the widest stride, from several starting offsets: the block, word and byte
// steps must each stop exactly where the byte rule does.
TEST(PlainTextRunEnd, StopsAtTheFirstByteThatIsNotPlain) {
  const std::string stoppers = {'\0', '\t',   '\n',   '\x1F', '<',   '&',
                                ']',  '\x7F', '\x80', '\xC3', '\xFF'};
  for (std::size_t length = 0; length <= 50; ++length)
    for (std::size_t from = 0; from <= 3 && from <= length; ++from) {
      std::string run(length, 'a');
      for (std::size_t i = 0; i < length; ++i)
        run[i] = static_cast<char>(0x20 + (i * 7) % 0x5F);  // printable, specials included
      for (char& c : run)
        if (!isPlainTextByte(c)) c = 'z';
      ASSERT_EQ(plainTextRunEnd(run, from), length) << "length " << length;
      for (std::size_t at = from; at < length; ++at)
        for (char stopper : stoppers) {
          std::string bytes = run;
          bytes[at] = stopper;
          ASSERT_EQ(plainTextRunEnd(bytes, from), runEndByBytes(bytes, from))
              << "length " << length << ", from " << from << ", byte "
              << static_cast<int>(static_cast<unsigned char>(stopper)) << " at " << at;
        }
    }
}

}  // namespace
}  // namespace gridwain
