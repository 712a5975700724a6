#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tables/Formats.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// What one number-format code means for rendering, worked out once when the code is first
// met: its FORMATS type, whether its letters make it a date code, the strftime template of
// its dates and the digits it shows after the point ("general" and every other code
// print trimmed "%f").
class NumberFormat {
 public:
  // A real code has at most a few hundred characters (spreadsheet programs stop at 255).
  // Dates and fixed decimals are printed from the code, so their text grows with it: a
  // longer code is refused when it would print a value, which bounds the text of a cell.
  static constexpr std::size_t kMaxRenderedCode = 1000;

  explicit NumberFormat(std::string_view code);

  // The format type of a stored text under this code: the FORMATS row, else date or time by
  // the code's letters for an unsigned decimal text, else "float" for a decimal text (with
  // an exponent allowed when `scifloat` is on); none when nothing applies.
  // The general path reads the number the general way (see ParsePath).
  FormatType classify(std::string_view text, bool scifloat,
                      ParsePath path = ParsePath::plain) const;

  // Throws XlsxValueError when the code is longer than kMaxRenderedCode: its fixed decimals
  // and its date template (then empty) must not be printed.
  void checkRenderable() const;
  // For a code beginning with "0.0": the characters from the first point to the next (one
  // more when the code holds a "%"); absent for any other code.
  std::optional<int> fixedDecimals() const { return fixedDecimals_; }
  // The strftime template of dates under this code, before trimming of the printed text.
  const std::string& dateTemplate() const { return dateTemplate_; }

 private:
  FormatType knownType_;
  bool dateOrTimeCode_;  // date letters, none of them inside a bracketed section
  bool renderable_;
  std::optional<int> fixedDecimals_;
  std::string dateTemplate_;
};

}  // namespace gridwain
