#include "sheet/EscapePrepass.h"

#include <string_view>

namespace gridwain {

namespace {

// One substitution pass: in every value element, replace the last `reference` that has
// at least one character before and after it inside the element.
std::string replaceInValues(const std::string& text, std::string_view reference, std::string_view escape) {
  constexpr std::string_view kOpen = "<v>";
  constexpr std::string_view kClose = "</v>";
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t open = text.find(kOpen); open != std::string::npos; open = text.find(kOpen, open + 1)) {
    std::size_t body = open + kOpen.size();
    std::size_t stop = text.find_first_of("<>", body);
    if (stop == std::string::npos || text.compare(stop, kClose.size(), kClose) != 0) continue;
    std::string_view value(text.data() + body, stop - body);
    if (value.size() < reference.size() + 2) continue;
    std::size_t hit = value.rfind(reference, value.size() - reference.size() - 1);
    if (hit == std::string_view::npos || hit == 0) continue;
    out.append(text, copied, body + hit - copied);
    out += escape;
    copied = body + hit + reference.size();
    open = stop;  // matches never overlap: go on after this element
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

void escapeSheetText(std::string& text) {
  text = replaceInValues(text, "&#13;", "\\r");
  text = replaceInValues(text, "&#9;", "\\t");
  text = replaceInValues(text, "&#10;", "\\n");
}

}  // namespace gridwain
