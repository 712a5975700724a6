#include "sheet/SheetFragment.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/Text.h"
#include "gridwain/errors.h"
#include "xml/StreamParser.h"
#include "xml/TagGapLimit.h"
#include "xml/XmlEventSink.h"
#include "xml/XmlNames.h"

namespace gridwain {

namespace {

constexpr std::string_view kRoot = "<worksheet";
constexpr std::size_t kChunk = 1 << 18;

std::optional<std::uint64_t> findIn(std::string_view window, std::uint64_t windowStart,
                                    std::string_view needle, std::uint64_t from = 0) {
  std::size_t skip = from > windowStart ? static_cast<std::size_t>(from - windowStart) : 0;
  if (skip >= window.size()) return std::nullopt;
  const void* hit =
      memmem(window.data() + skip, window.size() - skip, needle.data(), needle.size());
  if (!hit) return std::nullopt;
  return windowStart + static_cast<std::uint64_t>(static_cast<const char*>(hit) - window.data());
}

// The same as findIn for a marker of two bytes or more: a search for its first two bytes
// after "<" ("</" is in every end tag), each hit compared whole.
std::optional<std::uint64_t> findMarkerIn(std::string_view window, std::uint64_t windowStart,
                                          std::string_view needle, std::uint64_t from) {
  std::size_t skip = from > windowStart ? static_cast<std::size_t>(from - windowStart) : 0;
  std::size_t offset = needle.size() > 2 && needle[1] == '/' ? 1 : 0;
  for (std::size_t at = skip + offset;; ++at) {
    at = findBytePair(window, at, needle[offset], needle[offset + 1]);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = at - offset;
    if (window.substr(start, needle.size()) == needle) return windowStart + start;
  }
}

bool endsName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The first occurrence of a needle in a text that streams past in windows. With
// `wholeName` the needle opens an element of that name: it matches only where the name
// ends, so that "<mergeCells" never finds "<mergeCellsX". A hit at the end of a window
// waits for the next one, whose overlap holds it again.
struct FirstMatch {
  std::string_view needle;
  std::optional<std::uint64_t> at;
  bool wholeName = false;
  bool byPairs = false;  // findMarkerIn rather than findIn
  void search(std::string_view window, std::uint64_t windowStart) {
    for (std::uint64_t from = windowStart; !at;) {
      auto hit = byPairs ? findMarkerIn(window, windowStart, needle, from)
                         : findIn(window, windowStart, needle, from);
      if (!hit) return;
      std::size_t after = static_cast<std::size_t>(*hit - windowStart) + needle.size();
      // A whole name needs the byte after it, which the next window brings.
      if (wholeName && after == window.size()) return;
      if (!wholeName || endsName(window[after])) at = hit;
      from = *hit + 1;
    }
  }
};

// The text from `start` to `end` (to the end of the text while `end` is unknown),
// collected from the windows as they stream past: at most `limit` bytes, past which
// `refuse` throws, since a few megabytes of deflated text could otherwise claim
// gigabytes here.
struct Capture {
  Capture(std::size_t most, std::function<void()> refusal)
      : limit(most), refuse(std::move(refusal)) {}
  std::size_t limit;
  std::function<void()> refuse;
  std::optional<std::uint64_t> start, end;
  std::uint64_t taken = 0;  // the text is complete up to here
  std::string text;
  void take(std::string_view window, std::uint64_t windowStart) {
    if (!start) return;
    std::uint64_t from = std::max({*start, taken, windowStart});
    std::uint64_t to = windowStart + window.size();
    if (end) to = std::min(to, *end);
    if (from >= to) return;
    if (to - from > limit - text.size()) refuse();
    text.append(window.substr(static_cast<std::size_t>(from - windowStart),
                              static_cast<std::size_t>(to - from)));
    taken = to;
  }
};

// The most of a block cutBlocks keeps; the root's start tag is held to the bound of any tag.
constexpr std::size_t kMaxBlock = std::size_t{64} << 20;

// Throws "the mergeCells block is over 64 MiB of XML", by the block's opening marker.
std::function<void()> blockRefusal(std::string_view opening) {
  std::string name(opening.substr(1));
  if (!name.empty() && name.back() == '>') name.pop_back();
  return [name] {
    throw DataError("the " + name + " block is over " + std::to_string(kMaxBlock >> 20) +
                    " MiB of XML");
  };
}

struct Block {
  FirstMatch opening, closing;
  Capture text;
};

void searchRootTag(FirstMatch& root, Capture& rootTag, std::string_view window,
                   std::uint64_t windowStart) {
  root.search(window, windowStart);
  rootTag.start = root.at;
  if (root.at && !rootTag.end) {
    if (auto close = findIn(window, windowStart, ">", *root.at + kRoot.size()))
      rootTag.end = *close + 1;
  }
  rootTag.take(window, windowStart);
}

void searchBlock(Block& block, std::string_view window, std::uint64_t windowStart) {
  block.opening.search(window, windowStart);
  block.closing.search(window, windowStart);
  block.text.start = block.opening.at;
  if (block.opening.at && block.closing.at)
    block.text.end = *block.closing.at > *block.opening.at
                         ? *block.closing.at + block.closing.needle.size()
                         : *block.opening.at;
  block.text.take(window, windowStart);
}

// Each block found whole, as a document of its own inside the sheet's root start tag.
std::vector<std::optional<std::string>> blockDocuments(const FirstMatch& root,
                                                       const Capture& rootTag,
                                                       std::vector<Block>& blocks) {
  std::vector<std::optional<std::string>> documents;
  for (Block& block : blocks) {
    if (!root.at || !block.opening.at || !block.closing.at) {
      documents.emplace_back();
      continue;
    }
    // Built where the block's text stands: a block may be tens of megabytes.
    std::string& document = block.text.text;
    document.insert(0, rootTag.text);
    document += "</worksheet>";
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace

std::vector<std::optional<std::string>> cutBlocks(const ByteSource& source,
                                                  const std::vector<BlockMarkers>& markers,
                                                  ParsePath path) {
  auto pairs = [&](std::string_view needle) {
    return path == ParsePath::plain && needle.size() >= 2;
  };
  FirstMatch root{kRoot, std::nullopt, false, pairs(kRoot)};
  Capture rootTag{kMaxTagBytes, [] { TagGapLimit::refuse(kMaxTagBytes); }};
  std::vector<Block> blocks;
  std::size_t longest = kRoot.size() + 1;  // a name's next byte too
  for (const BlockMarkers& m : markers) {
    bool name = std::isalpha(static_cast<unsigned char>(m.opening.back())) != 0;
    blocks.push_back(Block{{m.opening, std::nullopt, name, pairs(m.opening)},
                           {m.closing, std::nullopt, false, pairs(m.closing)},
                           {kMaxBlock, blockRefusal(m.opening)}});
    longest = std::max({longest, m.opening.size() + 1, m.closing.size()});
  }
  // Each window starts with the last bytes of the one before, so that a marker across the
  // boundary is found. The buffer is never cleared: the whole sheet streams through it.
  auto buffer = std::make_unique_for_overwrite<char[]>(longest - 1 + kChunk);
  std::size_t size = 0;
  std::uint64_t windowStart = 0;
  for (;;) {
    std::size_t keep = std::min(size, longest - 1);
    windowStart += size - keep;
    std::memmove(buffer.get(), buffer.get() + size - keep, keep);
    std::size_t n = source(buffer.get() + keep, kChunk);
    size = keep + n;
    if (n == 0) break;
    std::string_view window(buffer.get(), size);
    searchRootTag(root, rootTag, window, windowStart);
    for (Block& block : blocks)
      searchBlock(block, window, windowStart);
  }
  return blockDocuments(root, rootTag, blocks);
}

namespace {

class BlockElements {
 public:
  BlockElements(std::string_view localName, const std::function<void(const XmlAttributes&)>& visit)
      : localName_(localName), visit_(visit) {}

  void handleStartElement(std::string_view name, const XmlAttributes& attrs) {
    ResolvedName element = resolveName(name);
    if (!rootSeen_) {
      rootSeen_ = true;
      rootNs_.assign(element.ns);
      return;
    }
    bool match = rootNs_.empty() ? element.qualified() == localName_
                                 : element.ns == rootNs_ && element.local == localName_;
    if (match) visit_(attrs);
  }
  void handleEndElement(std::string_view) {}
  void handleCharData(std::string_view) {}

 private:
  std::string_view localName_;
  const std::function<void(const XmlAttributes&)>& visit_;
  bool rootSeen_ = false;
  std::string rootNs_;
};

}  // namespace

void forEachBlockElement(std::string_view document, std::string_view localName,
                         const std::function<void(const XmlAttributes&)>& visit) {
  BlockElements elements(localName, visit);
  StreamParser(XmlEventSink::of(elements), StreamParser::Names::resolved)
      .parse(textSource(document));
}

}  // namespace gridwain
