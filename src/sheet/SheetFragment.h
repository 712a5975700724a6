#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "xml/XmlDocument.h"

namespace gridwain {

// A block of a loaded worksheet text (such as the mergeCells block) parsed on its own,
// inside the worksheet's root start tag so that its namespaces resolve.
class SheetFragment {
 public:
  // Absent when the text has no "<worksheet", no opening marker or no closing marker.
  // Throws XmlError when the cut-out document is not well-formed.
  static std::optional<SheetFragment> cut(std::string_view filedata, std::string_view opening_marker,
                                          std::string_view closing_marker);
  // The elements of that name: by the root's namespace when it has one, else by exact name.
  std::vector<const XmlElement*> elements(std::string_view local_name) const;

 private:
  explicit SheetFragment(XmlDocument doc) : doc_(std::move(doc)) {}
  XmlDocument doc_;
};

}  // namespace gridwain
