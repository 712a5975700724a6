#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"

namespace gridwain {

// The format id of each cell format, by style index, in 4 bytes a piece: a styles part may
// list a million cell formats. Ids from 0 to 2^31 - 1 (all that real parts use) are held
// in place; any other id is kept aside and its entry points to it.
class CellFormatIds {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::optional<long> operator[](std::size_t index) const {
    std::uint32_t entry = entries_[index];
    if (entry < kWide) return static_cast<long>(entry);
    if (entry == kNone) return std::nullopt;
    return wide_[entry - kWide];
  }
  void push_back(std::optional<long> id) { entries_.push_back(encode(id)); }
  void emplace_back() { entries_.push_back(kNone); }
  void set(std::size_t index, std::optional<long> id);
  // Empties the table and gives its memory back.
  void clear();
  std::vector<std::optional<long>> toVector() const;

 private:
  static constexpr std::uint32_t kWide = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static bool heldInPlace(long id) { return id >= 0 && id < static_cast<long>(kWide); }
  std::uint32_t encode(std::optional<long> id);

  std::vector<std::uint32_t> entries_;
  std::vector<long> wide_;  // ids outside 0 to 2^31 - 1
};

// The number-format knowledge of the styles part: custom formats and cell formats.
class Styles {
 public:
  Styles() = default;
  // Streams the styles part; throws XmlError when it is not well-formed and DataError for
  // an unusable custom or cell format of the (only) container of its kind.
  void parse(const ByteSource& source);
  // The code of a format id: custom first, then built-in; absent when neither has it.
  std::optional<std::string_view> findFormat(long id) const;

  std::map<long, std::string> numFmts;  // codes lower-cased, backslashes removed
  CellFormatIds cellXfs;                // style index to format id, or empty
};

}  // namespace gridwain
