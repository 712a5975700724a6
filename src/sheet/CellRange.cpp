#include "sheet/CellRange.h"

#include <algorithm>

namespace gridwain {

namespace {

// Letters beyond this many would overflow; no sheet has such columns.
constexpr std::size_t kMaxLetters = 12;
constexpr std::size_t kMaxDigits = 15;

struct Reference {
  std::int64_t column;
  std::int64_t row;
  bool leadingZero;  // the row is written with a zero before other digits
};

// What a column or row beyond those limits counts as, where it is only "too large".
constexpr std::int64_t kSaturated = std::int64_t{1} << 60;

// A column or row beyond its limit makes no reference, or with `saturate` counts as
// kSaturated.
std::optional<std::int64_t> beyondLimit(bool saturate) {
  return saturate ? std::optional(kSaturated) : std::nullopt;
}

std::optional<std::int64_t> columnOf(std::string_view letters, bool saturate) {
  if (letters.size() > kMaxLetters) return beyondLimit(saturate);
  std::int64_t column = 0;
  for (char c : letters)
    column = column * 26 + (c - 'A' + 1);
  return column;
}

std::optional<std::int64_t> rowOf(std::string_view digits, bool saturate) {
  std::int64_t row = 0;
  std::size_t significant = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    significant += significant > 0 || c != '0' ? 1 : 0;
    if (significant <= kMaxDigits) row = row * 10 + (c - '0');
  }
  if (significant > kMaxDigits) return beyondLimit(saturate);
  return row;
}

// "Letters A-Z, then digits, nothing else"; leading zeros allowed in the row. A pass over
// the letters and one over the digits: this runs for every cell when merged ranges or
// hyperlinks are read.
std::optional<Reference> parseLettersDigits(std::string_view s, bool saturate = false) {
  std::size_t letters = 0;
  while (letters < s.size() && s[letters] >= 'A' && s[letters] <= 'Z')
    ++letters;
  if (letters == 0 || letters == s.size()) return std::nullopt;
  std::string_view digits = s.substr(letters);
  auto column = columnOf(s.substr(0, letters), saturate);
  auto row = rowOf(digits, saturate);
  if (!column || !row) return std::nullopt;
  return Reference{*column, *row, digits[0] == '0' && digits.size() > 1};
}

}  // namespace

std::optional<CellRange> CellRange::parse(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view second = text.substr(colon + 1);
  second = second.substr(0, second.find(':'));
  auto start = parseLettersDigits(text.substr(0, colon));
  auto end = parseLettersDigits(second);
  if (!start || !end) return std::nullopt;
  return CellRange{start->column, end->column, start->row, end->row};
}

std::uint64_t CellRange::area() const {
  if (lastColumn < firstColumn || lastRow < firstRow) return 0;
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(lastColumn - firstColumn + 1),
                             static_cast<std::uint64_t>(lastRow - firstRow + 1), &cells))
    return UINT64_MAX;
  return cells;
}

std::string columnLetters(std::int64_t column) {
  std::string letters;
  while (column > 0) {
    --column;
    letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return letters;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseReference(std::string_view reference) {
  auto ref = parseLettersDigits(reference, true);
  if (!ref) return std::nullopt;
  return std::make_pair(ref->column, ref->row);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseCanonicalReference(
    std::string_view reference) {
  auto ref = parseLettersDigits(reference);
  if (!ref || ref->leadingZero) return std::nullopt;
  return std::make_pair(ref->column, ref->row);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseCanonicalReference(
    std::string_view letters, std::string_view digits) {
  // Any real reference fits on the stack; only a longer, hostile one is built on the heap.
  char joined[32];
  if (letters.size() + digits.size() > sizeof joined)
    return parseCanonicalReference(std::string(letters) += digits);
  std::copy(digits.begin(), digits.end(), std::copy(letters.begin(), letters.end(), joined));
  return parseCanonicalReference(std::string_view(joined, letters.size() + digits.size()));
}

}  // namespace gridwain
