// libFuzzer entry: any bytes as each of the small parts that locate the sheets: content
// types (read as a document tree), relationships and workbook (streamed).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/ByteSource.h"
#include "package/ContentTypes.h"
#include "package/Relationships.h"
#include "package/Workbook.h"

namespace {

template <class Reader>
void readPart(const std::string& xml) {
  gridwain::fuzz::refusedCleanly([&] {
    Reader reader;
    reader.parse(gridwain::textSource(xml));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  readPart<gridwain::ContentTypes>(xml);
  readPart<gridwain::Relationships>(xml);
  readPart<gridwain::Workbook>(xml);
  return 0;
}
