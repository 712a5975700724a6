// What every fuzz target shares: the failures a clean refusal may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gridwain/gridwain.h"

namespace gridwain::fuzz {

// Runs `body`, accepting the library's typed failures. Any other exception (a
// std::out_of_range, a std::bad_alloc, ...) escapes to libFuzzer as a finding.
template <class Body>
void refusedCleanly(Body&& body) {
  try {
    body();
  } catch (const XlsxException&) {
  } catch (const ZipError&) {
  } catch (const XmlError&) {
  } catch (const DataError&) {
  } catch (const OutputError&) {
  }
}

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace gridwain::fuzz
