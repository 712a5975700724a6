// libFuzzer entry: any bytes as a worksheet part, streamed straight into the sheet reader
// (no archive, whose checksums would stop most mutations). The first byte picks options.
// Every input is converted on the plain path and on the general path, which must agree,
// and in chunks cut after every row, which must convert as one thread does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "support/ScannerDifferential.h"

namespace {

struct Tables : gridwain::test::SheetTables {
  Tables() {
    strings.add("shared\nstring");
    strings.add("second");
    styles.numFmts[164] = "yyyy-mm-dd";
    for (std::optional<long> id :
         {std::optional<long>(), std::optional<long>(14), std::optional<long>(164),
          std::optional<long>(10), std::optional<long>(20)})
      styles.cellXfs.push_back(id);
    relationships.add("rId1", gridwain::RelationshipEntry{"hyperlink", "http://example.com"});
  }
};

gridwain::SheetOptions optionsOf(std::uint8_t choice) {
  gridwain::SheetOptions options;
  options.skipEmptyLines = choice & 1;
  options.skipTrailingColumns = choice & 2;
  options.hyperlinks = choice & 4;
  options.mergeCells = choice & 8;
  options.scifloat = choice & 16;
  if (choice & 32) options.dateformat = "%Y/%m/%d";
  options.escapeStrings = choice & 64;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const Tables tables;
  const gridwain::SheetOptions options = optionsOf(data[0]);
  const std::string xml = gridwain::fuzz::bytesOf(data + 1, size - 1);
  gridwain::test::PathOutcomes both = gridwain::test::onBothPaths([&](gridwain::ParsePath path) {
    return gridwain::test::sheetOutcome(tables, xml, options, path, gridwain::fuzz::kOutputLimit);
  });
  if (!both.equal()) __builtin_trap();
  if (!gridwain::test::chunkOutcomes(tables, xml, options, gridwain::fuzz::kOutputLimit).equal())
    __builtin_trap();
  return 0;
}
