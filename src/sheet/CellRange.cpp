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

// "Letters A-Z, then digits, nothing else"; leading zeros allowed in the row. One pass:
// this runs for every cell when merged ranges or hyperlinks are read. A column or row
// beyond the limits makes no reference, or with `saturate` counts as kSaturated.
std::optional<Reference> parseLettersDigits(std::string_view s, bool saturate = false) {
  Reference ref{0, 0, false};
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= 'A' && s[i] <= 'Z'; ++i) {
    if (i >= kMaxLetters) {
      if (!saturate) return std::nullopt;
      ref.column = kSaturated;
    } else {
      ref.column = ref.column * 26 + (s[i] - 'A' + 1);
    }
  }
  if (i == 0 || i == s.size()) return std::nullopt;
  ref.leadingZero = s[i] == '0' && i + 1 < s.size();
  std::size_t significant = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (significant == 0 && s[i] == '0') continue;
    if (++significant > kMaxDigits) {
      if (!saturate) return std::nullopt;
      ref.row = kSaturated;
    } else {
      ref.row = ref.row * 10 + (s[i] - '0');
    }
  }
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
