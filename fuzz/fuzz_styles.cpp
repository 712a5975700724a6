// libFuzzer entry: any bytes as a styles part; every cell format's code is looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "tables/Styles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::Styles styles;
    styles.parse(gridwain::textSource(xml));
    for (std::size_t i = 0; i < styles.cellXfs.size(); ++i)
      if (auto format = styles.cellXfs[i]) styles.findFormat(*format);
  });
  return 0;
}
