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
};

// "Letters A-Z, then digits, nothing else"; leading zeros allowed in the row.
std::optional<Reference> parseLettersDigits(std::string_view s) {
  std::size_t letters = 0;
  while (letters < s.size() && s[letters] >= 'A' && s[letters] <= 'Z') ++letters;
  if (letters == 0 || letters == s.size() || letters > kMaxLetters) return std::nullopt;
  std::string_view digits = s.substr(letters);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::size_t first_nonzero = digits.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos && digits.size() - first_nonzero > kMaxDigits) return std::nullopt;
  Reference ref{0, 0};
  for (char c : s.substr(0, letters)) ref.column = ref.column * 26 + (c - 'A' + 1);
  for (char c : digits) ref.row = ref.row * 10 + (c - '0');
  return ref;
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
  auto ref = parseLettersDigits(reference);
  if (!ref) return std::nullopt;
  return std::make_pair(ref->column, ref->row);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseCanonicalReference(std::string_view reference) {
  auto ref = parseLettersDigits(reference);
  if (!ref) return std::nullopt;
  std::size_t digits = reference.find_first_of("0123456789");
  if (reference[digits] == '0' && digits + 1 < reference.size()) return std::nullopt;  // leading zero
  return std::make_pair(ref->column, ref->row);
}

}  // namespace gridwain
