// libFuzzer entry: any bytes as a styles part; every cell format's code is looked up, then
// a few values are rendered under each cell format, so that any code the part holds goes
// through classification, the date template and the bound on what a code may print.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "sheet/render/CellRenderer.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace {

// A date and time, a time of day, a negative number, one past the last date, an exponent.
constexpr const char* kValues[] = {"45292.75", "0.5", "-2", "2958466", "1.5e3"};

void renderEach(const gridwain::Styles& styles, bool scifloat) {
  static const gridwain::SharedStrings noStrings;
  gridwain::CellRenderer renderer(noStrings, styles, false);
  renderer.scifloat = scifloat;
  std::string shown;
  for (std::size_t i = 0; i < styles.cellXfs.size(); ++i)
    for (const char* value : kValues)
      gridwain::fuzz::refusedCleanly(
          [&] { renderer.render(value, std::nullopt, std::to_string(i), shown); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::Styles styles;
    styles.parse(gridwain::textSource(xml));
    for (std::size_t i = 0; i < styles.cellXfs.size(); ++i)
      if (auto format = styles.cellXfs[i]) styles.findFormat(*format);
    renderEach(styles, false);
    renderEach(styles, true);
  });
  return 0;
}
