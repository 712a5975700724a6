// libFuzzer entry: any bytes as a styles part; every cell format's code is looked up, then
// a few values are rendered under each cell format, so that any code the part holds goes
// through classification, the date template and the bound on what a code may print. Each
// value is rendered with the renderer's shortcuts and on the general path: the two must show
// the same text, or both refuse it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// The text shown, or nothing when the value is refused.
std::optional<std::string> shownBy(gridwain::CellRenderer& renderer, const char* value,
                                   const std::string& style) {
  gridwain::CellText shown;
  if (gridwain::fuzz::refusedCleanly([&] { renderer.render(value, std::nullopt, style, shown); }))
    return std::nullopt;
  return std::string(shown.view());
}

void renderEach(const gridwain::Styles& styles, bool scifloat) {
  static const gridwain::SharedStrings noStrings;
  gridwain::CellRenderer plain(noStrings, styles, false, gridwain::ParsePath::plain);
  gridwain::CellRenderer general(noStrings, styles, false, gridwain::ParsePath::general);
  plain.scifloat = general.scifloat = scifloat;
  for (std::size_t i = 0; i < styles.cellXfs.size(); ++i)
    for (const char* value : kValues) {
      const std::string style = std::to_string(i);
      if (shownBy(plain, value, style) != shownBy(general, value, style)) std::abort();
    }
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
