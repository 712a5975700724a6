#pragma once

#include <cstddef>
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
  std::string ns;                                               // namespace URI, empty when none
  std::string local;                                            // local name
  std::string qname;                                            // name as written, prefix included
  std::vector<std::pair<std::string, std::string>> attributes;  // by qualified name, in order
  std::vector<std::unique_ptr<XmlElement>> children;

  bool hasNamespace() const { return !ns.empty(); }
  std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
  // Descendants at any depth, in document order.
  std::vector<const XmlElement*> descendants(std::string_view nsUri,
                                             std::string_view localName) const;
  std::vector<const XmlElement*> descendantsNamed(std::string_view qualifiedName) const;
  // By the root's rule: namespace + local name when this element has a namespace,
  // else the exact name.
  std::vector<const XmlElement*> descendantsLike(std::string_view localName) const;
};

// A package part read as a tree is refused (DataError) beyond these sizes, which lie far
// above any real workbook's content types, relationships or workbook part.
inline constexpr std::size_t kMaxPartTextBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxPartTreeBytes = std::size_t{48} << 20;
// Deeper nesting occurs only in hostile parts; refusing it keeps tree recursion bounded.
inline constexpr std::size_t kMaxElementDepth = 1000;
// Throws the XmlError of an element opened at kMaxElementDepth.
[[noreturn]] void refuseDeepNesting();
// A parser keeps the name of each open element: long names nested deep would take the
// depth times a tag's bound. A stream parser refuses an element whose name would make
// the names open together longer than this.
inline constexpr std::size_t kMaxOpenNameBytes = std::size_t{4} << 20;
// Throws the XmlError of an element past kMaxOpenNameBytes.
[[noreturn]] void refuseLongOpenNames();

class XmlDocument {
 public:
  // Reads a package part, within the size bounds above.
  static XmlDocument parse(const ByteSource& source);
  // Reads text already in memory, whatever its size.
  static XmlDocument parse(std::string_view text);
  const XmlElement& root() const { return *root_; }

 private:
  std::unique_ptr<XmlElement> root_;
};

}  // namespace gridwain
