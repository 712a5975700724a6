#pragma once

#include <chrono>
#include <ostream>

#include "gridwain/gridwain.h"

namespace gridwain {

// Writes the progress of each sheet to standard error (never standard output): a line at
// most every half second while a sheet runs, and one when it ends; on a terminal the line
// is rewritten in place.
class ProgressReport {
 public:
  ProgressReport(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

  void operator()(const ConversionProgress& progress);

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream& out_;
  bool terminal_;
  Clock::time_point sheetStart_{};
  Clock::time_point lastLine_{};
  std::uint64_t startBytes_ = 0;
};

}  // namespace gridwain
