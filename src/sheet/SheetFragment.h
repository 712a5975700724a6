#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

// The markers around a block of a worksheet (such as the mergeCells block). An opening
// marker that ends in a letter matches only where an element name ends.
struct BlockMarkers {
  std::string_view opening;
  std::string_view closing;
};

// Reads a worksheet part once, to its end, and cuts out for each marker pair the document
// of the worksheet's root start tag, the block and "</worksheet>": the root start tag is the
// text from the first "<worksheet" to the first ">" after it, the block the text from the
// first opening marker to the end of the first closing marker (empty when that comes
// first). Absent when the text has no "<worksheet", no opening marker or no closing marker.
// Only these pieces are kept, never the whole part. The plain path looks for each marker's
// first two bytes after "<" and compares the hits; the general path searches for the
// whole markers.
std::vector<std::optional<std::string>> cutBlocks(const ByteSource& source,
                                                  const std::vector<BlockMarkers>& markers,
                                                  ParsePath path = ParsePath::plain);

// Streams a block document that cutBlocks gave, namespaces resolved, and hands `visit`
// the attributes of each element of that name: by the root's namespace when it has one,
// else by exact name. Throws XmlError when the document is not well-formed.
void forEachBlockElement(std::string_view document, std::string_view localName,
                         const std::function<void(const XmlAttributes&)>& visit);

}  // namespace gridwain
