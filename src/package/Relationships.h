#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/ByteSource.h"

namespace gridwain {

struct RelationshipEntry {
  std::optional<std::string> type;
  std::optional<std::string> target;
};

// One relationships part: relationship id to its type and target.
class Relationships {
 public:
  Relationships() = default;
  void parse(const ByteSource& source);

  std::map<std::string, RelationshipEntry, std::less<>> relationships;
};

}  // namespace gridwain
