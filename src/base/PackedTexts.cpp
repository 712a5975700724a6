/*
 * Appends texts to one shared buffer, returning offset and length; sizes stay below kAbsent, which
 * marks a missing text.
 */
#include "base/PackedTexts.h"

#include "gridwain/errors.h"

namespace gridwain {

PackedTexts::Ref PackedTexts::add(std::optional<std::string_view> text) {
  if (!text) return Ref{};
  if (text->size() >= kAbsent - text_.size()) throw DataError("too many texts to hold");
  Ref ref{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text->size())};
  text_.append(*text);
  return ref;
}

}  // namespace gridwain
