#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/CellRange.h"

namespace gridwain {

// Maps every reference that a range text yields to a value; a later range replaces an
// earlier one where they overlap. Small ranges are expanded into one entry per cell;
// large ones are kept as bounds, so a range over a whole column or sheet costs no more
// than a small one, with the same lookups.
template <class Value>
class RangeMap {
 public:
  // Each call adds one value shared by all the references of `text`.
  void insert(std::string_view text, Value value) {
    auto seq = static_cast<std::uint32_t>(values_.size());
    if (text.find(':') == std::string_view::npos) {
      values_.push_back(std::move(value));
      exact_[std::string(text)] = seq;
      return;
    }
    auto range = CellRange::parse(text);
    if (!range || range->area() == 0) return;
    values_.push_back(std::move(value));
    if (range->area() > kExpandLimit) {
      bounded_.push_back({*range, seq});
      return;
    }
    range->forEach([&](const std::string& reference) { exact_[reference] = seq; });
  }

  Value* find(std::string_view reference) {
    std::int64_t best = -1;
    if (auto hit = exact_.find(std::string(reference)); hit != exact_.end()) best = hit->second;
    if (!bounded_.empty()) {
      if (auto cell = parseCanonicalReference(reference)) {
        for (const Bounded& b : bounded_)
          if (static_cast<std::int64_t>(b.seq) > best && b.range.contains(cell->first, cell->second)) best = b.seq;
      }
    }
    return best < 0 ? nullptr : &values_[static_cast<std::size_t>(best)];
  }

  bool empty() const { return values_.empty(); }

 private:
  static constexpr std::uint64_t kExpandLimit = 4096;
  struct Bounded {
    CellRange range;
    std::uint32_t seq;
  };
  std::vector<Value> values_;
  std::unordered_map<std::string, std::uint32_t> exact_;
  std::vector<Bounded> bounded_;
};

}  // namespace gridwain
