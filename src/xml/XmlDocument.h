#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ByteSource.h"

namespace gridwain {

// One element of a namespace-aware document tree. Only elements are kept: text,
// comments and processing instructions play no part for the small parts read so.
struct XmlElement {
  std::string ns;     // namespace URI, empty when none
  std::string local;  // local name
  std::string qname;  // name as written, prefix included
  std::vector<std::pair<std::string, std::string>> attributes;  // by qualified name, in order
  std::vector<std::unique_ptr<XmlElement>> children;

  bool hasNamespace() const { return !ns.empty(); }
  std::optional<std::string_view> attribute(std::string_view qualified_name) const;
  // Descendants at any depth, in document order.
  std::vector<const XmlElement*> descendants(std::string_view ns_uri, std::string_view local_name) const;
  std::vector<const XmlElement*> descendantsNamed(std::string_view qualified_name) const;
  // By the root's rule: namespace + local name when this element has a namespace,
  // else the exact name.
  std::vector<const XmlElement*> descendantsLike(std::string_view local_name) const;
};

class XmlDocument {
 public:
  static XmlDocument parse(const ByteSource& source);
  static XmlDocument parse(std::string_view text);
  const XmlElement& root() const { return *root_; }

 private:
  std::unique_ptr<XmlElement> root_;
};

}  // namespace gridwain
