#include "xml/FastScanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/Text.h"
#include "base/Utf8.h"
#include "xml/PlainText.h"
#include "xml/XmlDocument.h"

namespace gridwain {

namespace {

// The least free space refill() offers the source, however much is left unfinished.
constexpr std::size_t kChunk = 1 << 18;
// A tag or text this long is no worksheet's: leave it to expat rather than rescan it per
// chunk. Expat then applies the bounds on texts and tags, so both paths refuse alike.
constexpr std::size_t kMaxUnfinishedToken = 4 * kChunk;
// Applies while "?>" is still missing: a longer unclosed declaration gives up instead of waiting
// for more bytes.
constexpr std::size_t kMaxDeclaration = 256;
// Keeps the duplicate check cheap; real tags carry a handful.
constexpr std::size_t kMaxAttributes = 64;
// "&#1114111;" is the longest reference the subset admits.
constexpr std::ptrdiff_t kMaxReference = 12;

// Separate bits, since a byte can be in several classes: 'a' has 2 + 4 + 8 = 14, '-' has 4 + 8 =
// 12, a space 1 + 8 = 9.
enum ByteClass : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4, kPlainText = 8 };

constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    unsigned char k = 0;
    if (c == ' ' || c == '\t' || c == '\n') k |= kSpace;
    if (letter || c == '_' || c == ':') k |= kNameStart | kNameChar;
    if (digit || c == '.' || c == '-') k |= kNameChar;
    if ((c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\n')
      k |= kPlainText;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kByteClasses = makeByteClasses();

bool is(char c, ByteClass k) {
  return (kByteClasses[static_cast<unsigned char>(c)] & k) != 0;
}

// The name at p, moving p past it.
std::string_view takeName(const char*& p, const char* end) {
  const char* name = p;
  while (p < end && is(*p, kNameChar))
    ++p;
  return {name, static_cast<std::size_t>(p - name)};
}

const char* spaceEnd(const char* p, const char* end) {
  while (p < end && is(*p, kSpace))
    ++p;
  return p;
}

// Names are a few bytes long: a loop beats a call to memcmp.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A carriage return counts as outside: expat would normalise it.
bool isXmlCharacter(unsigned cp) {
  return cp == 0x9 || cp == 0xA || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The code point of "#123" or "#x7B"; 0 (never an XML character) when malformed.
unsigned characterReference(std::string_view body) {
  // body[0] is the '#'. "#x7B" leaves the digits "7B", which give 7 * 16 + 11 = 123.
  bool hex = body.size() > 1 && body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  // The digit limits keep cp from overflowing: it reaches at most 0xFFFFFF in hex and 9999999 in
  // decimal.
  if (digits.empty() || digits.size() > (hex ? 6u : 7u)) return 0;
  unsigned cp = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return 0;
    cp = cp * (hex ? 16 : 10) + d;
  }
  return cp;
}

// Reads the pseudo-attributes of an XML declaration (the text between "<?xml" and "?>").
class DeclarationText {
 public:
  explicit DeclarationText(std::string_view text) : rest_(text) {}

  bool atEnd() const { return rest_.empty(); }
  bool startsWith(std::string_view name) const { return rest_.starts_with(name); }

  // Skips white space; true when there was some.
  bool skipSpace() {
    std::size_t n = 0;
    while (n < rest_.size() && is(rest_[n], kSpace))
      ++n;
    rest_.remove_prefix(n);
    return n > 0;
  }

  // The quoted value of `name` = "value", or nothing when the text does not start so.
  std::optional<std::string_view> pseudoAttribute(std::string_view name) {
    if (!rest_.starts_with(name)) return std::nullopt;
    rest_.remove_prefix(name.size());
    skipSpace();
    if (rest_.empty() || rest_[0] != '=') return std::nullopt;
    rest_.remove_prefix(1);
    skipSpace();
    if (rest_.empty() || (rest_[0] != '"' && rest_[0] != '\'')) return std::nullopt;
    std::size_t close = rest_.find(rest_[0], 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view value = rest_.substr(1, close - 1);
    rest_.remove_prefix(close + 1);
    return value;
  }

 private:
  std::string_view rest_;
};

// Checks the pseudo-attributes of an XML declaration: version 1.0, encoding UTF-8 if any,
// standalone if any, in that order.
bool isPlainDeclaration(std::string_view text) {
  DeclarationText declaration(text);
  if (!declaration.skipSpace() || declaration.pseudoAttribute("version") != "1.0") return false;
  bool spaced = declaration.skipSpace();
  if (spaced && declaration.startsWith("encoding")) {
    std::optional<std::string_view> encoding = declaration.pseudoAttribute("encoding");
    // Case-blind on letters alone: a bit-wise fold would also take CR for '-'.
    if (!encoding || asciiLower(*encoding) != "utf-8") return false;
    spaced = declaration.skipSpace();
  }
  if (spaced && declaration.startsWith("standalone")) {
    std::optional<std::string_view> standalone = declaration.pseudoAttribute("standalone");
    if (standalone != "yes" && standalone != "no") return false;
    declaration.skipSpace();
  }
  return declaration.atEnd();
}

}  // namespace

FastScanner::FastScanner(XmlEventSink sink, ContentReader reader, const ScanSeam& seam)
    : sink_(sink),
      reader_(reader),
      place_(Place::kContent),
      origin_(seam.position),
      openNames_(seam.openNames),
      nameStarts_(seam.nameStarts) {}

bool FastScanner::scan(const ByteSource& source) {
  // Room for a chunk beyond an unfinished token, so that the buffer seldom has to grow.
  capacity_ = kChunk + kChunk / 4;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  for (;;) {
    Step stepResult = step();
    if (stepResult == Step::kDone) continue;
    if (stepResult == Step::kStop) return false;
    if (atEof_) return place_ == Place::kEpilog && pos_ == end_;
    if (end_ - boundary() > kMaxUnfinishedToken) return false;
    refill(source);
  }
}

// The first byte of which no event went out yet. Before the root nothing is let go, so
// that the general parser sees the prolog whole.
std::size_t FastScanner::boundary() const {
  if (place_ == Place::kStart || place_ == Place::kProlog) return 0;
  return textStart_ != kNoText ? textStart_ : pos_;
}

HandOver FastScanner::handOver() const {
  HandOver handOver;
  std::size_t from = boundary();
  handOver.position = origin_;
  handOver.position.advance(std::string_view(buffer_.get(), from));
  handOver.rest = std::string_view(buffer_.get() + from, end_ - from);
  if (place_ == Place::kEpilog) handOver.context = "<x/>";
  for (std::size_t i = 0; i < nameStarts_.size(); ++i) {
    std::size_t nameEnd = i + 1 < nameStarts_.size() ? nameStarts_[i + 1] : openNames_.size();
    handOver.context += '<';
    handOver.context.append(openNames_, nameStarts_[i], nameEnd - nameStarts_[i]);
    handOver.context += '>';
  }
  return handOver;
}

std::optional<ScanSeam> FastScanner::seam() const {
  // A stop always leaves the bytes from the boundary on unread.
  if (place_ != Place::kContent || boundary() != end_) return std::nullopt;
  ScanSeam seam{openNames_, nameStarts_, origin_};
  seam.position.advance(std::string_view(buffer_.get(), end_));
  return seam;
}

void FastScanner::refill(const ByteSource& source) {
  materializeText();  // the move below overwrites the consumed bytes the view points at
  std::size_t keep = boundary();
  origin_.advance(std::string_view(buffer_.get(), keep));
  std::size_t unfinished = end_ - keep;
  if (capacity_ < unfinished + kChunk) {  // a long token: grow, never zero-filling
    std::size_t capacity = std::max(unfinished + kChunk, 2 * capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(grown.get(), buffer_.get() + keep, unfinished);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + keep, unfinished);
  }
  pos_ -= keep;
  if (textStart_ != kNoText) textStart_ -= keep;
  end_ = unfinished;
  std::size_t n = source(buffer_.get() + end_, capacity_ - end_);
  end_ += n;
  if (n == 0) atEof_ = true;
}

FastScanner::Step FastScanner::step() {
  if (pos_ == end_) return Step::kNeedMore;
  switch (place_) {
    case Place::kStart:
      return declaration();
    case Place::kContent:
      return buffer_[pos_] == '<' ? markup() : text();
    default:
      return outsideRoot();
  }
}

FastScanner::Step FastScanner::declaration() {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr std::string_view kOpen = "<?xml";
  std::string_view available(buffer_.get() + pos_, end_ - pos_);
  if (available.size() < kBom.size() + kOpen.size() + 1 && !atEof_) return Step::kNeedMore;
  std::size_t start = available.starts_with(kBom) ? kBom.size() : 0;
  std::string_view rest = available.substr(start);
  if (rest.size() > kOpen.size() && rest.starts_with(kOpen) && is(rest[kOpen.size()], kSpace)) {
    std::size_t close = rest.find("?>");
    if (close == std::string_view::npos)
      return rest.size() > kMaxDeclaration || atEof_ ? Step::kStop : Step::kNeedMore;
    if (!isPlainDeclaration(rest.substr(kOpen.size(), close - kOpen.size()))) return Step::kStop;
    start += close + 2;
  }
  pos_ += start;
  place_ = Place::kProlog;
  return Step::kDone;
}

FastScanner::Step FastScanner::outsideRoot() {
  const char* data = buffer_.get();
  const char* p = data + pos_;
  const char* end = data + end_;
  // Line ends here are never reported, so a carriage return needs no normalising.
  while (p < end && (is(*p, kSpace) || *p == '\r'))
    ++p;
  pos_ = static_cast<std::size_t>(p - data);
  if (p == end) return Step::kNeedMore;
  if (place_ == Place::kEpilog || *p != '<') return Step::kStop;
  if (end - p < 2) return Step::kNeedMore;
  return is(p[1], kNameStart) ? startTag() : Step::kStop;
}

FastScanner::Step FastScanner::markup() {
  if (end_ - pos_ < 2) return Step::kNeedMore;
  char next = buffer_[pos_ + 1];
  if (next == '/') return endTag();
  if (!is(next, kNameStart)) return Step::kStop;
  // The reader's elements nest two deep: they must stay within the depth bound.
  if (reader_ && nameStarts_.size() + 2 <= kMaxElementDepth) {
    std::size_t length = reader_.measure(std::string_view(buffer_.get() + pos_, end_ - pos_));
    if (length == 0) return startTag();
    flushText();
    do {  // elements nearly always follow each other without text between them
      pos_ += length;
      reader_.take();
      length = reader_.measure(std::string_view(buffer_.get() + pos_, end_ - pos_));
    } while (length != 0);
    return Step::kDone;
  }
  return startTag();
}

// At "<" followed by a name start character.
FastScanner::Step FastScanner::startTag() {
  const char* data = buffer_.get();
  const char* end = data + end_;
  const char* p = data + pos_ + 1;
  std::string_view element = takeName(p, end);
  attributes_.clear();
  for (;;) {
    const char* spaceStart = p;
    p = spaceEnd(p, end);
    if (p == end) return Step::kNeedMore;
    if (*p == '>' || *p == '/') return closeStartTag(p, end, element);
    if (p == spaceStart || !is(*p, kNameStart)) return Step::kStop;
    if (Step s = attribute(p, end); s != Step::kDone) return s;
  }
}

// At the ">" or "/>" that ends the start tag of `element`.
FastScanner::Step FastScanner::closeStartTag(const char* p, const char* end,
                                             std::string_view element) {
  bool empty = *p == '/';
  if (empty) {
    if (p + 1 == end) return Step::kNeedMore;
    if (p[1] != '>') return Step::kStop;
  }
  // Expat refuses deeper elements, and longer names open together (see StreamParser).
  if (nameStarts_.size() >= kMaxElementDepth ||
      element.size() > kMaxOpenNameBytes - openNames_.size())
    return Step::kStop;
  pos_ = static_cast<std::size_t>(p + (empty ? 2 : 1) - buffer_.get());
  deliverStart(element, empty);
  return Step::kDone;
}

// At an attribute's name: adds the attribute to attributes_ and moves p past its value.
FastScanner::Step FastScanner::attribute(const char*& p, const char* end) {
  std::string_view attributeName = takeName(p, end);
  p = spaceEnd(p, end);
  if (p == end) return Step::kNeedMore;
  if (*p != '=') return Step::kStop;
  p = spaceEnd(p + 1, end);
  if (p == end) return Step::kNeedMore;
  const char* value = p + 1;
  if (Step s = attributeValue(p, end); s != Step::kDone) return s;
  if (attributes_.size() == kMaxAttributes) return Step::kStop;
  for (const XmlAttribute& earlier : attributes_)
    if (sameName(earlier.first, attributeName)) return Step::kStop;  // expat reports duplicates
  attributes_.emplace_back(attributeName,
                           std::string_view(value, static_cast<std::size_t>(p - 1 - value)));
  return Step::kDone;
}

// At the opening quote; on success moves p past the closing one.
FastScanner::Step FastScanner::attributeValue(const char*& p, const char* end) {
  char quote = *p;
  if (quote != '"' && quote != '\'') return Step::kStop;
  for (const char* q = p + 1;;) {
    if (q == end) return Step::kNeedMore;
    auto c = static_cast<unsigned char>(*q);
    if (c == static_cast<unsigned char>(quote)) {
      p = q + 1;
      return Step::kDone;
    }
    if (c >= 0x80) {
      int n = xmlCharacterLength(q, end);
      if (n == kIncompleteCharacter) return Step::kNeedMore;
      if (n == 0) return Step::kStop;
      q += n;
      continue;
    }
    // Whitespace other than a space would be normalised, references replaced.
    if (c < 0x20 || c == 0x7F || c == '<' || c == '&') return Step::kStop;
    ++q;
  }
}

void FastScanner::deliverStart(std::string_view name, bool empty) {
  flushText();
  place_ = Place::kContent;
  sink_.start(name, XmlAttributes(attributes_));
  if (empty) {
    sink_.end(name);
    if (nameStarts_.empty()) place_ = Place::kEpilog;
    return;
  }
  nameStarts_.push_back(openNames_.size());
  openNames_.append(name);
}

// At "</".
FastScanner::Step FastScanner::endTag() {
  const char* data = buffer_.get();
  const char* end = data + end_;
  const char* p = data + pos_ + 2;
  if (p == end) return Step::kNeedMore;
  if (!is(*p, kNameStart)) return Step::kStop;
  std::string_view element = takeName(p, end);
  p = spaceEnd(p, end);
  if (p == end) return Step::kNeedMore;
  if (*p != '>') return Step::kStop;
  std::string_view open = std::string_view(openNames_).substr(nameStarts_.back());
  if (!sameName(element, open)) return Step::kStop;
  pos_ = static_cast<std::size_t>(p + 1 - data);
  flushText();
  sink_.end(element);
  openNames_.resize(nameStarts_.back());
  nameStarts_.pop_back();
  if (nameStarts_.empty()) place_ = Place::kEpilog;
  return Step::kDone;
}

// Inside the root, not at "<": adds to the pending text up to the next markup.
FastScanner::Step FastScanner::text() {
  if (textStart_ == kNoText) textStart_ = pos_;
  const char* data = buffer_.get();
  const char* end = data + end_;
  const char* p = data + pos_;
  for (;;) {
    const char* run = p;
    p += plainTextRunEnd(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
    while (p < end && is(*p, kPlainText))
      ++p;  // tab and line feed too
    keepText(run, p);
    pos_ = static_cast<std::size_t>(p - data);
    if (p == end) return Step::kNeedMore;
    if (*p == '<') return Step::kDone;
    if (Step s = textSpecial(p, end); s != Step::kDone) return s;
  }
}

// At a byte of text that ends a plain run, not "<": adds what it stands for to the pending
// text and moves p past it.
FastScanner::Step FastScanner::textSpecial(const char*& p, const char* end) {
  auto c = static_cast<unsigned char>(*p);
  if (c == '&') return reference(p, end);
  if (c == ']') {
    if (end - p < 3) return Step::kNeedMore;
    if (p[1] == ']' && p[2] == '>') return Step::kStop;  // expat rejects it in text
    keepText(p, p + 1);
    ++p;
    return Step::kDone;
  }
  if (c < 0x80) return Step::kStop;  // a carriage return or another control character
  int n = xmlCharacterLength(p, end);
  if (n == kIncompleteCharacter) return Step::kNeedMore;
  if (n == 0) return Step::kStop;
  keepText(p, p + n);
  p += n;
  return Step::kDone;
}

// At "&": adds the referenced character to the pending text and moves p past the ';'.
FastScanner::Step FastScanner::reference(const char*& p, const char* end) {
  const char* windowEnd = end - p > kMaxReference ? p + kMaxReference : end;
  const char* semicolon = std::find(p + 1, windowEnd, ';');
  if (semicolon == windowEnd) return windowEnd == end ? Step::kNeedMore : Step::kStop;
  std::string_view body(p + 1, static_cast<std::size_t>(semicolon - p - 1));
  materializeText();
  if (std::optional<char> character = predefinedEntity(body)) {
    pendingText_ += *character;
  } else if (body.starts_with('#')) {
    unsigned cp = characterReference(body);
    if (!isXmlCharacter(cp)) return Step::kStop;
    appendUtf8(pendingText_, cp);
  } else {
    return Step::kStop;
  }
  p = semicolon + 1;
  return Step::kDone;
}

void FastScanner::keepText(const char* from, const char* to) {
  auto begin = static_cast<std::size_t>(from - buffer_.get());
  if (textEnd_ != begin) {
    materializeText();
    textBegin_ = begin;
  }
  textEnd_ = static_cast<std::size_t>(to - buffer_.get());
}

void FastScanner::materializeText() {
  pendingText_.append(buffer_.get() + textBegin_, textEnd_ - textBegin_);
  textBegin_ = textEnd_ = 0;
}

void FastScanner::flushText() {
  textStart_ = kNoText;
  std::string_view text = pendingText_;
  if (text.empty()) {
    text = std::string_view(buffer_.get() + textBegin_, textEnd_ - textBegin_);
  } else {
    materializeText();
    text = pendingText_;
  }
  if (text.empty()) return;
  sink_.text(text);
  pendingText_.clear();
  textBegin_ = textEnd_ = 0;
}

}  // namespace gridwain
