// libFuzzer entry: the plain lexer against expat. Whatever the bytes, the parser that
// starts with the lexer must deliver expat's events exactly (or fail where and as expat
// fails), however the input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "support/ScannerDifferential.h"

namespace {

// Whether an outcome ends in a failure. Its last event line ends in a line feed; a text
// event may hold "\nfailure: " itself, but never as the outcome's last line.
bool endsInFailure(const std::string& outcome) {
  std::size_t at = outcome.rfind("\nfailure: ");
  return at != std::string::npos && outcome.find('\n', at + 1) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gridwain::test;
  using gridwain::ParsePath;
  const std::string xml = gridwain::fuzz::bytesOf(data, size);
  const std::string expected = eventsOutcome(xml, ParsePath::general);
  // Reads of one byte cut every token, but cost a refill each: small inputs only.
  for (std::size_t piece :
       {std::size_t{1} << 20, std::size_t{7}, xml.size() <= 4096 ? 1 : xml.size()})
    if (eventsOutcome(xml, ParsePath::plain, piece) != expected) __builtin_trap();
  if (scannerFinishes(xml) && endsInFailure(expected)) __builtin_trap();
  return 0;
}
