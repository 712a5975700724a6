#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/GrowableArray.h"
#include "sheet/CellRange.h"
#include "sheet/RangeIndex.h"

namespace gridwain {

// Maps every reference that a range text yields to a value; a later range replaces an
// earlier one where they overlap. Ranges are kept as bounds in a RangeIndex, so their
// cost grows with their number, not their areas; a text without ":" is a reference of
// its own, matched exactly as written.
template <class Value>
class RangeMap {
 public:
  // Each call adds one value shared by all the references of `text`.
  void insert(std::string_view text, Value value) {
    auto seq = static_cast<std::uint32_t>(values_.size());
    std::optional<CellRange> range;
    if (text.find(':') == std::string_view::npos) {
      // A canonical reference is the one text that names its cell: keep it as a one-cell
      // range, which costs no hashing of every cell's reference.
      auto cell = parseCanonicalReference(text);
      if (!cell) {
        if (exact_.empty())  // ranges and values part ways: keep the value of each range
          for (std::uint32_t k = 0; k < ranges_.size(); ++k)
            rangeValues_.push_back(k);
        values_.push_back(std::move(value));
        exact_[std::string(text)] = seq;
        return;
      }
      range = CellRange{cell->first, cell->first, cell->second, cell->second};
    } else {
      range = CellRange::parse(text);
    }
    if (!range || range->area() == 0) return;
    values_.push_back(std::move(value));
    ranges_.push_back(*range);
    if (!exact_.empty()) rangeValues_.push_back(seq);
    index_.reset();
  }

  // The value of the latest text that yields `reference`.
  Value* find(std::string_view reference) {
    std::optional<std::uint32_t> best;
    if (!exact_.empty()) {
      if (auto hit = exact_.find(reference); hit != exact_.end()) best = hit->second;
    }
    if (!ranges_.empty()) {
      if (auto cell = parseCanonicalReference(reference))
        best = later(best, latestRange(cell->first, cell->second));
    }
    return best ? &values_[*best] : nullptr;
  }

  // The latest range covering a cell and its value; texts without ":" are not looked at.
  struct Found {
    const CellRange* range = nullptr;
    Value* value = nullptr;
    std::uint32_t index = 0;  // of the value, in insertion order
  };
  Found findCell(std::int64_t column, std::int64_t row) {
    if (ranges_.empty()) return {};
    if (!index_) index_.emplace(std::span<const CellRange>(ranges_.data(), ranges_.size()));
    auto range = index_->latestCovering(column, row);
    if (!range) return {};
    std::uint32_t index = valueOfRange(*range);
    return {&ranges_[*range], &values_[index], index};
  }

  // Whether a range covers some cell of the row; texts without ":" are not looked at.
  bool rangeCoversRow(std::int64_t row) {
    if (ranges_.empty()) return false;
    if (!index_) index_.emplace(std::span<const CellRange>(ranges_.data(), ranges_.size()));
    return index_->coversRow(row);
  }

  // The value of the `index`-th insertion that kept one.
  Value& value(std::uint32_t index) { return values_[index]; }
  const Value& value(std::uint32_t index) const { return values_[index]; }

  template <class Visit>  // Visit(const CellRange&, Value&)
  void forEachRange(Visit&& visit) {
    for (std::size_t i = 0; i < ranges_.size(); ++i)
      visit(ranges_[i], values_[valueOfRange(i)]);
  }

  bool empty() const { return values_.empty(); }
  // Whether texts without ":" that name no cell canonically are matched as written.
  bool hasExactTexts() const { return !exact_.empty(); }

 private:
  std::optional<std::uint32_t> latestRange(std::int64_t column, std::int64_t row) {
    if (ranges_.empty()) return std::nullopt;
    if (!index_) index_.emplace(std::span<const CellRange>(ranges_.data(), ranges_.size()));
    auto range = index_->latestCovering(column, row);
    if (!range) return std::nullopt;
    return valueOfRange(*range);
  }
  std::uint32_t valueOfRange(std::size_t range) const {
    return rangeValues_.empty() ? static_cast<std::uint32_t>(range) : rangeValues_[range];
  }
  static std::optional<std::uint32_t> later(std::optional<std::uint32_t> a,
                                            std::optional<std::uint32_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
  }

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // Plain values grow without copies: a block may hold a million ranges.
  template <class V, bool = std::is_trivially_copyable_v<V>>
  struct Store {
    using type = std::vector<V>;
  };
  template <class V>
  struct Store<V, true> {
    using type = GrowableArray<V>;
  };
  typename Store<Value>::type values_;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> exact_;
  GrowableArray<CellRange> ranges_;
  // The value of each range, once a text without ":" took a value of its own; until
  // then range k has value k.
  GrowableArray<std::uint32_t> rangeValues_;
  std::optional<RangeIndex> index_;  // built at the first lookup
};

// Whether the ranges of a map can hold a cell of a row whose "r" is `row`: asked once per
// row, as nearly every row of a sheet lies outside every range. Only a row of plain digits
// is ever ruled out, and only while the map matches no text as written.
class RowGate {
 public:
  template <class Value>
  void startRow(RangeMap<Value>& map, std::string_view row) {
    if (map.hasExactTexts()) {
      may_ = true;
      return;
    }
    auto cell = parseCanonicalReference("A", row);
    bool digits = std::all_of(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; });
    may_ = !digits || (cell && map.rangeCoversRow(cell->second));
  }
  bool mayCover() const { return may_; }

 private:
  bool may_ = true;
};

// Whether `letters` are column letters A-Z alone, the case where a reference's row is the
// digits that follow them.
inline bool plainColumnLetters(std::string_view letters) {
  return !letters.empty() &&
         std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace gridwain
