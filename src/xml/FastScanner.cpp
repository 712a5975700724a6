#include "xml/FastScanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Utf8.h"

namespace gridwain {

namespace {

constexpr std::size_t kChunk = 1 << 18;
// A tag this long is no worksheet's: leave it to expat rather than rescan it per chunk.
constexpr std::size_t kMaxUnfinishedToken = 4 * kChunk;
constexpr std::size_t kMaxDeclaration = 256;
// Keeps the duplicate check cheap; real tags carry a handful.
constexpr std::size_t kMaxAttributes = 64;
// "&#1114111;" is the longest reference the subset admits.
constexpr std::ptrdiff_t kMaxReference = 12;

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
    if ((c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\n') k |= kPlainText;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kByteClasses = makeByteClasses();

bool is(char c, ByteClass k) { return (kByteClasses[static_cast<unsigned char>(c)] & k) != 0; }

constexpr int kIncomplete = -1;

// Length of the well-formed UTF-8 sequence of an XML character at p (not U+FFFE or
// U+FFFF); 0 when there is none, kIncomplete when it may continue past `end`.
int utf8Length(const char* p, const char* end) {
  auto byte = [&](int i) { return static_cast<unsigned char>(p[i]); };
  unsigned lead = byte(0);
  int announced = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (announced == 0) return 0;
  if (end - p < announced) return kIncomplete;
  auto length = static_cast<int>(utf8SequenceLength(std::string_view(p, static_cast<std::size_t>(announced))));
  if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;  // U+FFFE and U+FFFF
  return length;
}

// A carriage return counts as outside: expat would normalise it.
bool isXmlCharacter(unsigned cp) {
  return cp == 0x9 || cp == 0xA || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The code point of "#123" or "#x7B"; 0 (never an XML character) when malformed.
unsigned characterReference(std::string_view body) {
  bool hex = body.size() > 1 && body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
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

// Checks the pseudo-attributes of an XML declaration (the text between "<?xml" and
// "?>"): version 1.0, encoding UTF-8 if any, standalone if any, in that order.
bool isPlainDeclaration(std::string_view rest) {
  auto skipSpace = [&] {
    std::size_t n = 0;
    while (n < rest.size() && is(rest[n], kSpace)) ++n;
    rest.remove_prefix(n);
    return n > 0;
  };
  auto pseudoAttribute = [&](std::string_view name, std::string_view& value) {
    if (!rest.starts_with(name)) return false;
    rest.remove_prefix(name.size());
    skipSpace();
    if (rest.empty() || rest[0] != '=') return false;
    rest.remove_prefix(1);
    skipSpace();
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
    std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return false;
    value = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    return true;
  };
  std::string_view value;
  if (!skipSpace() || !pseudoAttribute("version", value) || value != "1.0") return false;
  bool spaced = skipSpace();
  if (spaced && rest.starts_with("encoding")) {
    if (!pseudoAttribute("encoding", value) || value.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i)
      if ((value[i] | 0x20) != "utf-8"[i]) return false;  // '-' | 0x20 is '-'
    spaced = skipSpace();
  }
  if (spaced && rest.starts_with("standalone")) {
    if (!pseudoAttribute("standalone", value) || (value != "yes" && value != "no")) return false;
    skipSpace();
  }
  return rest.empty();
}

}  // namespace

bool FastScanner::scan(const ByteSource& source) {
  buffer_.resize(kChunk);
  for (;;) {
    Step step_result = step();
    if (step_result == Step::kDone) continue;
    if (step_result == Step::kGiveUp) return false;
    if (at_eof_) return place_ == Place::kEpilog && pos_ == end_;
    if (end_ - pos_ > kMaxUnfinishedToken) return false;
    refill(source);
  }
}

void FastScanner::refill(const ByteSource& source) {
  std::size_t unfinished = end_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, unfinished);
  pos_ = 0;
  end_ = unfinished;
  if (buffer_.size() < unfinished + kChunk) buffer_.resize(unfinished + kChunk);
  std::size_t n = source(buffer_.data() + end_, buffer_.size() - end_);
  end_ += n;
  if (n == 0) at_eof_ = true;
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
  std::string_view available(buffer_.data() + pos_, end_ - pos_);
  if (available.size() < kBom.size() + kOpen.size() + 1 && !at_eof_) return Step::kNeedMore;
  std::size_t start = available.starts_with(kBom) ? kBom.size() : 0;
  std::string_view rest = available.substr(start);
  if (rest.size() > kOpen.size() && rest.starts_with(kOpen) && is(rest[kOpen.size()], kSpace)) {
    std::size_t close = rest.find("?>");
    if (close == std::string_view::npos)
      return rest.size() > kMaxDeclaration || at_eof_ ? Step::kGiveUp : Step::kNeedMore;
    if (!isPlainDeclaration(rest.substr(kOpen.size(), close - kOpen.size()))) return Step::kGiveUp;
    start += close + 2;
  }
  pos_ += start;
  place_ = Place::kProlog;
  return Step::kDone;
}

FastScanner::Step FastScanner::outsideRoot() {
  const char* data = buffer_.data();
  const char* p = data + pos_;
  const char* end = data + end_;
  // Line ends here are never reported, so a carriage return needs no normalising.
  while (p < end && (is(*p, kSpace) || *p == '\r')) ++p;
  pos_ = static_cast<std::size_t>(p - data);
  if (p == end) return Step::kNeedMore;
  if (place_ == Place::kEpilog || *p != '<') return Step::kGiveUp;
  if (end - p < 2) return Step::kNeedMore;
  return is(p[1], kNameStart) ? startTag() : Step::kGiveUp;
}

FastScanner::Step FastScanner::markup() {
  if (end_ - pos_ < 2) return Step::kNeedMore;
  char next = buffer_[pos_ + 1];
  if (next == '/') return endTag();
  return is(next, kNameStart) ? startTag() : Step::kGiveUp;
}

// At "<" followed by a name start character.
FastScanner::Step FastScanner::startTag() {
  char* data = buffer_.data();
  const char* end = data + end_;
  const char* p = data + pos_ + 1;
  const char* name = p;
  while (p < end && is(*p, kNameChar)) ++p;
  std::string_view element(name, static_cast<std::size_t>(p - name));
  attributes_.clear();
  bool empty;
  for (;;) {
    bool spaced = false;
    while (p < end && is(*p, kSpace)) {
      ++p;
      spaced = true;
    }
    if (p == end) return Step::kNeedMore;
    if (*p == '>') {
      empty = false;
      ++p;
      break;
    }
    if (*p == '/') {
      if (p + 1 == end) return Step::kNeedMore;
      if (p[1] != '>') return Step::kGiveUp;
      empty = true;
      p += 2;
      break;
    }
    if (!spaced || !is(*p, kNameStart)) return Step::kGiveUp;
    const char* attr_name = p;
    while (p < end && is(*p, kNameChar)) ++p;
    std::size_t name_length = static_cast<std::size_t>(p - attr_name);
    while (p < end && is(*p, kSpace)) ++p;
    if (p == end) return Step::kNeedMore;
    if (*p != '=') return Step::kGiveUp;
    ++p;
    while (p < end && is(*p, kSpace)) ++p;
    if (p == end) return Step::kNeedMore;
    const char* value = p + 1;
    if (Step s = attributeValue(p, end); s != Step::kDone) return s;
    if (attributes_.size() == kMaxAttributes) return Step::kGiveUp;
    for (const AttributeSpan& earlier : attributes_)
      if (earlier.name_length == name_length && std::memcmp(data + earlier.name, attr_name, name_length) == 0)
        return Step::kGiveUp;  // expat reports duplicates
    attributes_.push_back({static_cast<std::size_t>(attr_name - data), name_length,
                           static_cast<std::size_t>(value - data), static_cast<std::size_t>(p - 1 - value)});
  }
  // The tag is complete and will not be scanned again: terminate the attribute strings
  // in place, over the '=' or space after each name and the quote after each value.
  attr_pointers_.clear();
  for (const AttributeSpan& a : attributes_) {
    data[a.name + a.name_length] = '\0';
    data[a.value + a.value_length] = '\0';
    attr_pointers_.push_back(data + a.name);
    attr_pointers_.push_back(data + a.value);
  }
  attr_pointers_.push_back(nullptr);
  pos_ = static_cast<std::size_t>(p - data);
  deliverStart(element, empty);
  return Step::kDone;
}

// At the opening quote; on success moves p past the closing one.
FastScanner::Step FastScanner::attributeValue(const char*& p, const char* end) {
  char quote = *p;
  if (quote != '"' && quote != '\'') return Step::kGiveUp;
  for (const char* q = p + 1;;) {
    if (q == end) return Step::kNeedMore;
    auto c = static_cast<unsigned char>(*q);
    if (c == static_cast<unsigned char>(quote)) {
      p = q + 1;
      return Step::kDone;
    }
    if (c >= 0x80) {
      int n = utf8Length(q, end);
      if (n == kIncomplete) return Step::kNeedMore;
      if (n == 0) return Step::kGiveUp;
      q += n;
      continue;
    }
    // Whitespace other than a space would be normalised, references replaced.
    if (c < 0x20 || c == 0x7F || c == '<' || c == '&') return Step::kGiveUp;
    ++q;
  }
}

void FastScanner::deliverStart(std::string_view name, bool empty) {
  flushText();
  place_ = Place::kContent;
  sink_.start(name, XmlAttributes(attr_pointers_.data()));
  ++delivered_;
  if (empty) {
    sink_.end(name);
    ++delivered_;
    if (name_starts_.empty()) place_ = Place::kEpilog;
    return;
  }
  name_starts_.push_back(open_names_.size());
  open_names_.append(name);
}

// At "</".
FastScanner::Step FastScanner::endTag() {
  const char* data = buffer_.data();
  const char* end = data + end_;
  const char* p = data + pos_ + 2;
  if (p == end) return Step::kNeedMore;
  if (!is(*p, kNameStart)) return Step::kGiveUp;
  const char* name = p;
  while (p < end && is(*p, kNameChar)) ++p;
  std::string_view element(name, static_cast<std::size_t>(p - name));
  while (p < end && is(*p, kSpace)) ++p;
  if (p == end) return Step::kNeedMore;
  if (*p != '>') return Step::kGiveUp;
  std::string_view open = std::string_view(open_names_).substr(name_starts_.back());
  if (element != open) return Step::kGiveUp;
  pos_ = static_cast<std::size_t>(p + 1 - data);
  flushText();
  sink_.end(element);
  ++delivered_;
  open_names_.resize(name_starts_.back());
  name_starts_.pop_back();
  if (name_starts_.empty()) place_ = Place::kEpilog;
  return Step::kDone;
}

// Inside the root, not at "<": adds to the pending text up to the next markup.
FastScanner::Step FastScanner::text() {
  const char* data = buffer_.data();
  const char* end = data + end_;
  const char* p = data + pos_;
  for (;;) {
    const char* run = p;
    while (p < end && is(*p, kPlainText)) ++p;
    pending_text_.append(run, static_cast<std::size_t>(p - run));
    pos_ = static_cast<std::size_t>(p - data);
    if (p == end) return Step::kNeedMore;
    auto c = static_cast<unsigned char>(*p);
    if (c == '<') return Step::kDone;
    if (c == '&') {
      if (Step s = reference(p, end); s != Step::kDone) return s;
    } else if (c == ']') {
      if (end - p < 3) return Step::kNeedMore;
      if (p[1] == ']' && p[2] == '>') return Step::kGiveUp;  // expat rejects it in text
      pending_text_ += ']';
      ++p;
    } else if (c >= 0x80) {
      int n = utf8Length(p, end);
      if (n == kIncomplete) return Step::kNeedMore;
      if (n == 0) return Step::kGiveUp;
      pending_text_.append(p, static_cast<std::size_t>(n));
      p += n;
    } else {
      return Step::kGiveUp;  // a carriage return or another control character
    }
  }
}

// At "&": adds the referenced character to the pending text and moves p past the ';'.
FastScanner::Step FastScanner::reference(const char*& p, const char* end) {
  const char* window_end = end - p > kMaxReference ? p + kMaxReference : end;
  const char* semicolon = std::find(p + 1, window_end, ';');
  if (semicolon == window_end) return window_end == end ? Step::kNeedMore : Step::kGiveUp;
  std::string_view body(p + 1, static_cast<std::size_t>(semicolon - p - 1));
  if (body == "amp") {
    pending_text_ += '&';
  } else if (body == "lt") {
    pending_text_ += '<';
  } else if (body == "gt") {
    pending_text_ += '>';
  } else if (body == "quot") {
    pending_text_ += '"';
  } else if (body == "apos") {
    pending_text_ += '\'';
  } else if (body.starts_with('#')) {
    unsigned cp = characterReference(body);
    if (!isXmlCharacter(cp)) return Step::kGiveUp;
    appendUtf8(pending_text_, cp);
  } else {
    return Step::kGiveUp;
  }
  p = semicolon + 1;
  return Step::kDone;
}

void FastScanner::flushText() {
  if (pending_text_.empty()) return;
  sink_.text(pending_text_);
  ++delivered_;
  pending_text_.clear();
}

}  // namespace gridwain
