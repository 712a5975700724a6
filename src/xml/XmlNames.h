#pragma once

#include <string>
#include <string_view>

namespace gridwain {

// Expat in namespace mode reports a name as "uri SEP local SEP prefix" (or "uri SEP
// local" without a prefix, or just the name outside any namespace); SEP can occur in
// neither names nor URIs.
inline constexpr char kNamespaceSeparator = '\x01';

struct ResolvedName {
  std::string_view ns;      // namespace URI, empty when none
  std::string_view local;   // local name
  std::string_view prefix;  // prefix as written, empty when none

  // The name as written, prefix included.
  std::string qualified() const {
    if (prefix.empty()) return std::string(local);
    std::string name(prefix);
    name += ':';
    name += local;
    return name;
  }
};

inline ResolvedName resolveName(std::string_view raw) {
  std::size_t first = raw.find(kNamespaceSeparator);
  if (first == std::string_view::npos) return {{}, raw, {}};
  std::string_view rest = raw.substr(first + 1);
  std::size_t second = rest.find(kNamespaceSeparator);
  if (second == std::string_view::npos) return {raw.substr(0, first), rest, {}};
  return {raw.substr(0, first), rest.substr(0, second), rest.substr(second + 1)};
}

}  // namespace gridwain
