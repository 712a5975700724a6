// libFuzzer entry: any bytes as a shared-strings part, then both rewrites of its entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "tables/SharedStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::SharedStrings strings;
    strings.parse(gridwain::textSource(xml));
    gridwain::SharedStrings escaped = strings;
    escaped.escape_strings();
    strings.replace_line_breaks();
    if (escaped.size() != strings.size()) __builtin_trap();
  });
  return 0;
}
