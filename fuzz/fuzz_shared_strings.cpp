// libFuzzer entry: any bytes as a shared-strings part, read by expat alone and by the fast
// scanner with its item reader, which must agree; then both rewrites of its entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "gridwain/gridwain.h"
#include "tables/SharedStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  gridwain::SharedStrings scanned;
  bool scanned_read = true;
  try {
    scanned.parse([&] { return gridwain::textSource(xml); });
  } catch (const gridwain::Error&) {
    scanned_read = false;
  }
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::SharedStrings strings;
    try {
      strings.parse(gridwain::textSource(xml));
    } catch (const gridwain::Error&) {
      if (scanned_read) __builtin_trap();
      throw;
    }
    if (!scanned_read || scanned.size() != strings.size()) __builtin_trap();
    for (std::size_t i = 0; i < strings.size(); ++i)
      if (scanned[i] != strings[i]) __builtin_trap();
    gridwain::SharedStrings escaped = strings;
    escaped.escape_strings();
    strings.replace_line_breaks();
    if (escaped.size() != strings.size()) __builtin_trap();
  });
  return 0;
}
