#include "xml/XmlDocument.h"

#include <expat.h>

#include <climits>
#include <exception>

#include "gridwain/gridwain.h"
#include "xml/ExpatGuard.h"

namespace gridwain {

namespace {

// Expat reports namespaced names as "uri SEP local SEP prefix"; SEP can occur in
// neither names nor URIs.
constexpr char kSep = '\x01';
constexpr std::size_t kMaxDepth = 1000;

struct Names {
  std::string ns, local, qname;
};

Names splitName(const char* raw) {
  std::string_view s(raw);
  std::size_t first = s.find(kSep);
  if (first == std::string_view::npos) return {"", std::string(s), std::string(s)};
  Names n;
  n.ns = std::string(s.substr(0, first));
  std::string_view rest = s.substr(first + 1);
  std::size_t second = rest.find(kSep);
  n.local = std::string(rest.substr(0, second));
  n.qname = second == std::string_view::npos ? n.local : std::string(rest.substr(second + 1)) + ":" + n.local;
  return n;
}

class TreeBuilder {
 public:
  TreeBuilder() : parser_(XML_ParserCreateNS(nullptr, kSep)), guard_(parser_) {
    if (!parser_) throw std::bad_alloc();
    XML_SetReturnNSTriplet(parser_, 1);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TreeBuilder::onStart, &TreeBuilder::onEnd);
  }
  ~TreeBuilder() { XML_ParserFree(parser_); }

  void feed(const char* data, std::size_t size, bool last) {
    check(XML_Parse(parser_, data, static_cast<int>(size), last));
  }
  void feedBuffer(std::size_t size, bool last) { check(XML_ParseBuffer(parser_, static_cast<int>(size), last)); }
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
      // Deeper trees occur only in hostile parts; refusing them keeps recursion bounded.
      if (self.open_.size() >= kMaxDepth) throw XmlError("elements nested too deeply");
      auto element = std::make_unique<XmlElement>();
      Names n = splitName(name);
      element->ns = std::move(n.ns);
      element->local = std::move(n.local);
      element->qname = std::move(n.qname);
      for (const XML_Char** a = attrs; *a; a += 2) element->attributes.emplace_back(splitName(a[0]).qname, a[1]);
      XmlElement* raw = element.get();
      if (self.open_.empty())
        self.root_ = std::move(element);
      else
        self.open_.back()->children.push_back(std::move(element));
      self.open_.push_back(raw);
    });
  }
  static void onEnd(void* data, const XML_Char*) { static_cast<TreeBuilder*>(data)->open_.pop_back(); }

  void check(int status) { guard_.check(status); }

  XML_Parser parser_;
  std::unique_ptr<XmlElement> root_;
  std::vector<XmlElement*> open_;
  ExpatGuard guard_;
};

template <class Match>
void collect(const XmlElement& e, const Match& match, std::vector<const XmlElement*>& out) {
  for (const auto& child : e.children) {
    if (match(*child)) out.push_back(child.get());
    collect(*child, match, out);
  }
}

}  // namespace

std::optional<std::string_view> XmlElement::attribute(std::string_view qualified_name) const {
  for (const auto& [name, value] : attributes)
    if (name == qualified_name) return std::string_view(value);
  return std::nullopt;
}

std::vector<const XmlElement*> XmlElement::descendants(std::string_view ns_uri, std::string_view local_name) const {
  std::vector<const XmlElement*> out;
  collect(*this, [&](const XmlElement& e) { return e.ns == ns_uri && e.local == local_name; }, out);
  return out;
}

std::vector<const XmlElement*> XmlElement::descendantsNamed(std::string_view qualified_name) const {
  std::vector<const XmlElement*> out;
  collect(*this, [&](const XmlElement& e) { return e.qname == qualified_name; }, out);
  return out;
}

std::vector<const XmlElement*> XmlElement::descendantsLike(std::string_view local_name) const {
  return hasNamespace() ? descendants(ns, local_name) : descendantsNamed(local_name);
}

XmlDocument XmlDocument::parse(const ByteSource& source) {
  TreeBuilder builder;
  constexpr int kChunk = 1 << 16;
  for (;;) {
    std::size_t n = source(static_cast<char*>(builder.buffer(kChunk)), kChunk);
    builder.feedBuffer(n, n == 0);
    if (n == 0) break;
  }
  XmlDocument doc;
  doc.root_ = builder.takeRoot();
  return doc;
}

XmlDocument XmlDocument::parse(std::string_view text) {
  if (text.size() > INT_MAX) throw XmlError("part too large");
  TreeBuilder builder;
  builder.feed(text.data(), text.size(), true);
  XmlDocument doc;
  doc.root_ = builder.takeRoot();
  return doc;
}

}  // namespace gridwain
