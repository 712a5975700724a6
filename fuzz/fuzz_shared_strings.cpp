// libFuzzer entry: any bytes as a shared-strings part, read on the plain path and on the
// general path, which must agree; then both rewrites of its entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "support/ScannerDifferential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  gridwain::test::PathOutcomes both = gridwain::test::onBothPaths(
      [&](gridwain::ParsePath path) { return gridwain::test::sharedStringsOutcome(xml, path); });
  if (!both.equal()) __builtin_trap();
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::SharedStrings strings;
    strings.parse(gridwain::textSource(xml));
    gridwain::SharedStrings escaped = strings;
    escaped.escapeStrings();
    strings.replaceLineBreaks();
    if (escaped.size() != strings.size()) __builtin_trap();
  });
  return 0;
}
