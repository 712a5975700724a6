/*
 * Builds an element tree from XML with expat and looks elements up in it by name. Both parse
 * functions drive a TreeBuilder, whose start handler links each new element under the innermost
 * open one and whose end handler closes that one. The start handler runs inside guard_, and the
 * status of every parse call goes through guard_ too, so the root is taken only once the final
 * call has been checked. The lookups share one recursive walk and return pointers into the tree,
 * valid only while it lives.
 */
#include "xml/XmlDocument.h"

#include <expat.h>

#include <climits>
#include <cstdint>
#include <exception>

#include "gridwain/errors.h"
#include "xml/ExpatGuard.h"
#include "xml/XmlNames.h"

namespace gridwain {

namespace {

// What one allocation costs beyond its bytes, for the tree's memory account.
constexpr std::size_t kAllocationOverhead = 16;

class TreeBuilder {
 public:
  // `maxTreeBytes` bounds the tree's memory, as an account of its elements and strings.
  explicit TreeBuilder(std::size_t maxTreeBytes = SIZE_MAX)
      : maxTreeBytes_(maxTreeBytes),
        parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)),
        guard_(parser_) {
    if (!parser_) throw std::bad_alloc();
    XML_SetReturnNSTriplet(parser_, 1);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TreeBuilder::onStart, &TreeBuilder::onEnd);
  }
  ~TreeBuilder() { XML_ParserFree(parser_); }

  void feed(const char* data, std::size_t size, bool last) {
    check(XML_Parse(parser_, data, static_cast<int>(size), last));
  }
  void feedBuffer(std::size_t size, bool last) {
    check(XML_ParseBuffer(parser_, static_cast<int>(size), last));
  }
  void* buffer(int size) {
    void* b = XML_GetBuffer(parser_, size);
    if (!b) throw std::bad_alloc();
    return b;
  }
  std::unique_ptr<XmlElement> takeRoot() { return std::move(root_); }

 private:
  static void onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& self = *static_cast<TreeBuilder*>(data);
    self.guard_.run([&] {
      // Tested before the push: with 1000 elements open, the next start tag is refused. The bound
      // also limits the recursion of collect() and of the tree's destruction.
      if (self.open_.size() >= kMaxElementDepth) refuseDeepNesting();
      auto element = std::make_unique<XmlElement>();
      ResolvedName resolved = resolveName(name);
      element->ns = resolved.ns;
      element->local = resolved.local;
      element->qname = resolved.qualified();
      for (const XML_Char** a = attrs; *a; a += 2)
        element->attributes.emplace_back(resolveName(a[0]).qualified(), a[1]);
      self.account(*element);
      // Taken before the move empties `element`. The pointer stays good when a children vector
      // grows, since only the owning pointers move, not the elements.
      XmlElement* raw = element.get();
      if (self.open_.empty())
        self.root_ = std::move(element);
      else
        self.open_.back()->children.push_back(std::move(element));
      self.open_.push_back(raw);
    });
  }
  static void onEnd(void* data, const XML_Char*) {
    static_cast<TreeBuilder*>(data)->open_.pop_back();
  }

  void check(int status) { guard_.check(status); }

  void account(const XmlElement& element) {
    // The unique_ptr stands for the slot in the parent's children. Spare capacity of strings and
    // vectors is not counted, so the sum is an estimate.
    treeBytes_ += sizeof(XmlElement) + sizeof(std::unique_ptr<XmlElement>) + kAllocationOverhead +
                  element.ns.size() + element.local.size() + element.qname.size();
    for (const auto& [name, value] : element.attributes)
      treeBytes_ += sizeof(element.attributes[0]) + name.size() + value.size();
    if (treeBytes_ > maxTreeBytes_)
      throw DataError("part too large: its document tree would take over " +
                      std::to_string(maxTreeBytes_ >> 20) + " MiB");
  }

  std::size_t maxTreeBytes_;
  std::size_t treeBytes_ = 0;

  // Declared before guard_, which is constructed from it: members initialize in this order.
  XML_Parser parser_;
  std::unique_ptr<XmlElement> root_;
  std::vector<XmlElement*> open_;
  ExpatGuard guard_;
};

// Tests a child before going into it, which gives document order. `e` itself is never tested, and
// a match is still searched for matches nested in it.
template <class Match>
void collect(const XmlElement& e, const Match& match, std::vector<const XmlElement*>& out) {
  for (const auto& child : e.children) {
    if (match(*child)) out.push_back(child.get());
    collect(*child, match, out);
  }
}

}  // namespace

void refuseDeepNesting() {
  throw XmlError("elements nested too deeply");
}

void refuseLongOpenNames() {
  throw XmlError("the names of the elements open take more than 4 MiB");
}

std::optional<std::string_view> XmlElement::attribute(std::string_view qualifiedName) const {
  for (const auto& [name, value] : attributes)
    if (name == qualifiedName) return std::string_view(value);
  return std::nullopt;
}

std::vector<const XmlElement*> XmlElement::descendants(std::string_view nsUri,
                                                       std::string_view localName) const {
  std::vector<const XmlElement*> out;
  collect(
      *this, [&](const XmlElement& e) { return e.ns == nsUri && e.local == localName; }, out);
  return out;
}

std::vector<const XmlElement*> XmlElement::descendantsNamed(std::string_view qualifiedName) const {
  std::vector<const XmlElement*> out;
  collect(
      *this, [&](const XmlElement& e) { return e.qname == qualifiedName; }, out);
  return out;
}

// With a namespace here, a prefix makes no difference: "sheet" finds both <sheet> and <x:sheet> of
// that namespace. Without one, <x:sheet> is not found.
std::vector<const XmlElement*> XmlElement::descendantsLike(std::string_view localName) const {
  return hasNamespace() ? descendants(ns, localName) : descendantsNamed(localName);
}

XmlDocument XmlDocument::parse(const ByteSource& source) {
  TreeBuilder builder(kMaxPartTreeBytes);
  constexpr int kChunk = 1 << 16;
  std::size_t textBytes = 0;
  for (;;) {
    std::size_t n = source(static_cast<char*>(builder.buffer(kChunk)), kChunk);
    textBytes += n;
    // Checked before the chunk is parsed. Exactly 16 MiB, 256 full chunks, passes; one byte more
    // is refused.
    if (textBytes > kMaxPartTextBytes)
      throw DataError("part too large: over " + std::to_string(kMaxPartTextBytes >> 20) +
                      " MiB of XML");
    // The empty read is still passed on, as the final call: that is when expat reports elements
    // left open or a missing root.
    builder.feedBuffer(n, n == 0);
    if (n == 0) break;
  }
  XmlDocument doc;
  doc.root_ = builder.takeRoot();
  return doc;
}

XmlDocument XmlDocument::parse(std::string_view text) {
  // Expat takes the length as an int, so feed() would cut a larger size short. The builder below
  // gets no tree limit.
  if (text.size() > INT_MAX) throw XmlError("part too large");
  TreeBuilder builder;
  builder.feed(text.data(), text.size(), true);
  XmlDocument doc;
  doc.root_ = builder.takeRoot();
  return doc;
}

}  // namespace gridwain
