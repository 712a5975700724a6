#pragma once

#include <cstring>
#include <optional>
#include <string_view>

namespace gridwain {

// A view of one start tag's attributes as the parser hands them over: alternating
// name and value strings, names as written, ending with a null pointer.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char* const* raw) : raw_(raw) {}

  std::optional<std::string_view> get(std::string_view name) const {
    for (const char* const* a = raw_; *a; a += 2)
      if (name == a[0]) return std::string_view(a[1]);
    return std::nullopt;
  }

  template <class Visit>  // Visit(std::string_view name, std::string_view value)
  void forEach(Visit&& visit) const {
    for (const char* const* a = raw_; *a; a += 2) visit(std::string_view(a[0]), std::string_view(a[1]));
  }

 private:
  const char* const* raw_;
};

}  // namespace gridwain
