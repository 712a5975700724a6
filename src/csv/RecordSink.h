#pragma once

#include <string_view>
#include <vector>

namespace gridwain {

// Takes a sheet's records one at a time, as the CSV would hold their fields. The views
// are valid during the call only.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void writeRecord(const std::vector<std::string_view>& fields) = 0;
};

}  // namespace gridwain
