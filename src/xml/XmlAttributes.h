#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace gridwain {

using XmlAttribute = std::pair<std::string_view, std::string_view>;  // name as written, value

// A view of one start tag's attributes as the parser hands them over, valid during the
// start event only. Views rather than C strings, so that the fast scanner can point into
// its buffer without terminating anything and lookups need no strlen.
class XmlAttributes {
 public:
  XmlAttributes(const XmlAttribute* begin, std::size_t count)
      : begin_(begin), end_(begin + count) {}
  explicit XmlAttributes(const std::vector<XmlAttribute>& all)
      : XmlAttributes(all.data(), all.size()) {}

  std::optional<std::string_view> get(std::string_view name) const {
    for (const XmlAttribute* a = begin_; a != end_; ++a)
      if (a->first == name) return a->second;
    return std::nullopt;
  }

  template <class Visit>  // Visit(std::string_view name, std::string_view value)
  void forEach(Visit&& visit) const {
    for (const XmlAttribute* a = begin_; a != end_; ++a)
      visit(a->first, a->second);
  }

 private:
  const XmlAttribute* begin_;
  const XmlAttribute* end_;
};

}  // namespace gridwain
