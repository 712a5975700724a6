#include "sheet/SheetFragment.h"

#include <string>

namespace gridwain {

std::optional<SheetFragment> SheetFragment::cut(std::string_view filedata, std::string_view opening_marker,
                                                std::string_view closing_marker) {
  std::size_t root = filedata.find("<worksheet");
  if (root == std::string_view::npos) return std::nullopt;
  std::size_t root_end = filedata.find('>', root);
  std::string_view root_tag =
      filedata.substr(root, root_end == std::string_view::npos ? std::string_view::npos : root_end - root + 1);
  std::size_t open = filedata.find(opening_marker);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = filedata.find(closing_marker);
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t block_end = close + closing_marker.size();
  std::string_view block = block_end > open ? filedata.substr(open, block_end - open) : std::string_view();

  std::string document(root_tag);
  document += block;
  document += "</worksheet>";
  return SheetFragment(XmlDocument::parse(document));
}

std::vector<const XmlElement*> SheetFragment::elements(std::string_view local_name) const {
  return doc_.root().descendantsLike(local_name);
}

}  // namespace gridwain
