/*
 * Provides the size check and the lookup of attributes by written name for readers of streamed
 * parts.
 */
#include "package/StreamedPart.h"

#include <string>

#include "gridwain/errors.h"

namespace gridwain {

void refuseBeyondKeptBytes(std::size_t keptBytes) {
  if (keptBytes > kMaxKeptPartBytes)
    throw DataError("part too large: its entries would take over " +
                    std::to_string(kMaxKeptPartBytes >> 20) + " MiB");
}

std::optional<std::string_view> attributeAsWritten(const XmlAttributes& attrs,
                                                   std::string_view qualifiedName) {
  std::optional<std::string_view> found;
  attrs.forEach([&](std::string_view rawName, std::string_view value) {
    // The callback cannot stop forEach, so later attributes are passed over and the first match
    // wins.
    if (found) return;
    ResolvedName name = resolveName(rawName);
    std::string_view rest = qualifiedName;
    if (!name.prefix.empty()) {
      bool prefixed = rest.size() > name.prefix.size() && rest.starts_with(name.prefix) &&
                      rest[name.prefix.size()] == ':';
      if (!prefixed) return;
      // For "r:id" and the prefix "r" this leaves "id" to compare; an attribute without a prefix
      // is compared with the whole name.
      rest.remove_prefix(name.prefix.size() + 1);
    }
    if (rest == name.local) found = value;
  });
  return found;
}

}  // namespace gridwain
