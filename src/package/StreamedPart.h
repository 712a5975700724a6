#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/ByteSource.h"
#include "xml/StreamParser.h"
#include "xml/TagGapLimit.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNames.h"

namespace gridwain {

// The workbook and relationships parts are read as streams into compact tables, so that a
// workbook of a few hundred thousand sheets converts in little memory. What a hostile part
// can cost is bounded twice: by the tables kept (refused beyond this many bytes) and by
// the XML between two tags (see TagGapLimit).
inline constexpr std::size_t kMaxKeptPartBytes = std::size_t{16} << 20;

// Throws DataError when a part's tables have grown to more than kMaxKeptPartBytes.
void refuseBeyondKeptBytes(std::size_t keptBytes);

// The attribute whose name as written, prefix included, is `qualifiedName` ("r:id"),
// from the names the parser resolved.
std::optional<std::string_view> attributeAsWritten(const XmlAttributes& attrs,
                                                   std::string_view qualifiedName);

// The first element of a kind, while it is open: the elements it holds are the entries a
// reader keeps; a later element of the same kind holds none.
class FirstContainer {
 public:
  bool holds(std::size_t depth) const { return open_ && depth > *open_; }
  void start(std::size_t depth) {
    if (seen_) return;
    seen_ = true;
    open_ = depth;
  }
  void end(std::size_t depth) {
    if (open_ == depth) open_.reset();
  }

 private:
  bool seen_ = false;
  std::optional<std::size_t> open_;  // its depth while it is open
};

// Streams a part to `reader`, which has
//   void start(const ResolvedName& name, const XmlAttributes& attrs, std::size_t depth);
//   void end(std::size_t depth);
// with the root at depth 0. Nesting is refused as deep as a document tree refuses it.
template <class Reader>
void streamElements(const ByteSource& source, Reader& reader) {
  struct Events {
    Reader& reader;
    TagGapLimit& gap;
    std::size_t depth = 0;
    void handleStartElement(std::string_view rawName, const XmlAttributes& attrs) {
      gap.tag();
      if (depth >= kMaxElementDepth) refuseDeepNesting();
      reader.start(resolveName(rawName), attrs, depth);
      ++depth;
    }
    void handleEndElement(std::string_view) {
      gap.tag();
      reader.end(--depth);
    }
    void handleCharData(std::string_view) {}
  };
  TagGapLimit gap(TagGapLimit::kPartLimit);
  Events events{reader, gap};
  ByteSource counted = gap.counted(source);
  StreamParser(XmlEventSink::of(events), StreamParser::Names::resolved).parse(counted);
}

}  // namespace gridwain
