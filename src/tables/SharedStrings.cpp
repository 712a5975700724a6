#include "tables/SharedStrings.h"

#include <optional>

#include "base/Text.h"
#include "xml/PlainText.h"
#include "xml/StreamParser.h"

namespace gridwain {

namespace {

// Element names are compared without their prefix: "x:si" is "si". Names are short and
// this runs for every element: a plain loop beats a library search.
std::string_view localName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == ':') return name.substr(i + 1);
  return name;
}

// The bytes of one character of text that the events would deliver unchanged and the
// plain runs leave out: tab, line feed, "]" not opening "]]>", and well-formed UTF-8 of an
// XML character. 0 when the byte at `i` is anything else or the bytes end too soon to tell.
std::size_t otherCharacterLength(std::string_view bytes, std::size_t i) {
  char c = bytes[i];
  if (c == '\t' || c == '\n') return 1;
  if (c == ']') return bytes.size() - i >= 3 && bytes.substr(i, 3) != "]]>" ? 1 : 0;
  int length = xmlCharacterLength(bytes.data() + i, bytes.data() + bytes.size());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace

void SharedStrings::parse(const ByteSource& source) {
  StreamParser parser(XmlEventSink::of(*this));
  parser.parse(source);
  finish();
}

void SharedStrings::parse(const ByteSourceOpener& open) {
  StreamParser parser(XmlEventSink::of(*this));
  parser.parseReopenable(open, ContentReader::of(*this));
  finish();
}

// The table lives as long as the converter: give back what growing it left spare, and
// the text of an item that never ended.
void SharedStrings::finish() {
  text_.truncate(entryBegin());
  text_.shrinkToFit();
  offsets_.shrinkToFit();
}

void SharedStrings::add(std::string_view entry) {
  text_.truncate(entryBegin());
  text_.append(entry);
  offsets_.push_back(text_.size());
}

void SharedStrings::handleStartElement(std::string_view name, const XmlAttributes&) {
  name = localName(name);
  if (equalsLiteral(name, "si")) {
    si = true;
    text_.truncate(entryBegin());
  } else if (equalsLiteral(name, "t") && rPh) {
    t = false;
  } else if (equalsLiteral(name, "t") && si) {
    t = true;
  } else if (equalsLiteral(name, "rPh")) {
    rPh = true;
  }
}

void SharedStrings::handleEndElement(std::string_view name) {
  name = localName(name);
  if (equalsLiteral(name, "si")) {
    si = false;
    offsets_.push_back(text_.size());
  } else if (equalsLiteral(name, "t")) {
    t = false;
  } else if (equalsLiteral(name, "rPh")) {
    rPh = false;
  }
}

void SharedStrings::handleCharData(std::string_view text) {
  if (t) text_.append(text);
}

// Events of a plain item: "si" and "t" opened and closed, and the text unless it is empty.
ContentReader::Taken SharedStrings::readContent(std::string_view bytes) {
  ContentReader::Taken taken;
  if (si || t || rPh) return taken;  // inside an item: its events decide
  for (;;) {
    std::size_t begin = entryBegin();
    std::size_t length = plainItemLength(bytes.substr(taken.bytes));
    if (length == 0) return taken;
    taken.bytes += length;
    taken.events += offsets_.back() == begin ? 4U : 5U;
  }
}

// Appends the entry of the plain item at the start of `bytes` and returns its length;
// 0, with nothing appended, for anything else or an item the bytes cut short.
std::size_t SharedStrings::plainItemLength(std::string_view bytes) {
  static constexpr char kOpen[] = "<si><t>", kOpenPreserving[] = "<si><t xml:space=\"preserve\">";
  static constexpr char kClose[] = "</t></si>";
  std::size_t i = hasLiteralAt(bytes, 0, kOpen)             ? sizeof kOpen - 1
                  : hasLiteralAt(bytes, 0, kOpenPreserving) ? sizeof kOpenPreserving - 1
                                                            : 0;
  if (i == 0) return 0;
  std::size_t begin = entryBegin();
  text_.truncate(begin);
  for (;;) {
    std::size_t run = i;
    i = plainTextRunEnd(bytes, i);
    text_.append(bytes.data() + run, i - run);
    if (i == bytes.size()) break;
    if (bytes[i] == '<') {
      if (!hasLiteralAt(bytes, i, kClose)) break;
      offsets_.push_back(text_.size());
      return i + sizeof kClose - 1;
    }
    if (bytes[i] == '&') {
      constexpr std::size_t kLongestEntity = 6;  // "&quot;"
      std::size_t semicolon = bytes.substr(0, i + kLongestEntity).find(';', i);
      std::optional<char> character =
          semicolon == std::string_view::npos
              ? std::nullopt
              : predefinedEntity(bytes.substr(i + 1, semicolon - i - 1));
      if (!character) break;
      text_.push_back(*character);
      i = semicolon + 1;
      continue;
    }
    std::size_t length = otherCharacterLength(bytes, i);
    if (length == 0) break;
    text_.append(bytes.data() + i, length);
    i += length;
  }
  text_.truncate(begin);
  return 0;
}

template <class Rewrite>
void SharedStrings::rewriteAll(Rewrite&& rewrite) {
  GrowableText text;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    std::uint64_t& end = offsets_[i];
    for (char c : text_.view().substr(begin, end - begin))
      rewrite(c, text);
    begin = end;
    end = text.size();
  }
  text.shrinkToFit();
  text_ = std::move(text);
}

void SharedStrings::escape_strings() {
  // Applying the three replacements one after another equals one pass that maps each
  // character: none of them produces a character that a later one replaces.
  rewriteAll([](char c, GrowableText& out) {
    switch (c) {
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.push_back(c);
    }
  });
}

void SharedStrings::replace_line_breaks() {
  rewriteAll([](char c, GrowableText& out) {
    out.push_back((c == '\r' || c == '\n' || c == '\t') ? ' ' : c);
  });
}

}  // namespace gridwain
