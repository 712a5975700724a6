#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gridwain {

// A rectangular range of cells given as "A1:C3". Its cells come column by column,
// each column from top to bottom, as references such as "B2".
class CellRange {
 public:
  // Absent unless both ends are upper-case letters followed by digits. Parts after the
  // second ":" are ignored. Text without ":" is not a range.
  static std::optional<CellRange> parse(std::string_view text);

  std::int64_t firstColumn = 0, lastColumn = 0;  // A is 1
  std::int64_t firstRow = 0, lastRow = 0;

  // The number of references the range yields. A range whose end column comes before
  // its start column yields none: walking towards its end would never stop.
  std::uint64_t area() const;
  bool contains(std::int64_t column, std::int64_t row) const {
    return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
  }
  template <class Yield>  // Yield(const std::string& reference)
  void forEach(Yield&& yield) const;
};

// Column letters to number (A 1, Z 26, AA 27) and back.
std::string columnLetters(std::int64_t column);

// Splits a reference made of upper-case letters then digits (leading zeros allowed). A
// column or row too large to hold counts as 2^60, beyond any limit.
std::optional<std::pair<std::int64_t, std::int64_t>> parseReference(std::string_view reference);

// Splits a canonical reference ("AB12": letters, then a row without leading zeros).
std::optional<std::pair<std::int64_t, std::int64_t>> parseCanonicalReference(
    std::string_view reference);
// The same for the reference `letters` + `digits`, joined without a heap allocation.
std::optional<std::pair<std::int64_t, std::int64_t>> parseCanonicalReference(
    std::string_view letters, std::string_view digits);

template <class Yield>
void CellRange::forEach(Yield&& yield) const {
  if (area() == 0) return;
  std::string reference;
  for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
    std::string letters = columnLetters(column);
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
      reference = letters;
      reference += std::to_string(row);
      yield(reference);
    }
  }
}

}  // namespace gridwain
