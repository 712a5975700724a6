// libFuzzer entry: the fast scanner against expat. Whatever the bytes, the reader that
// starts with the scanner must deliver expat's events exactly (or fail where expat
// fails), however the input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "support/XmlEventRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gridwain::test;
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  const XmlEvents expected = expatEvents(xml);
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{7}, std::size_t{1}})
    if (reopenableEvents(xml, piece) != expected) __builtin_trap();
  if (scannerFinishes(xml) && !expected.empty() && expected.back() == "XmlError") __builtin_trap();
  return 0;
}
