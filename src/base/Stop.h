#pragma once

#include <stop_token>

#include "gridwain/errors.h"

namespace gridwain {

// Throws ConversionStopped once a stop is requested through `stop`: one atomic load.
inline void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw ConversionStopped("the conversion was stopped");
}

}  // namespace gridwain
