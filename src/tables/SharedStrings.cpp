#include "tables/SharedStrings.h"

#include <string>
#include <utility>

#include "base/Text.h"
#include "gridwain/errors.h"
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

}  // namespace

void SharedStrings::parse(const ByteSource& source, ParsePath path, std::size_t maxBytes) {
  maxBytes_ = maxBytes;
  StreamParser parser(XmlEventSink::of(*this));
  parser.parse(source, path, ContentReader::of(*this));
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
  endEntry();
}

void SharedStrings::handleStartElement(std::string_view name, const XmlAttributes&) {
  name = localName(name);
  if (equalsLiteral(name, "si")) {
    si = true;
    lastEntryOpen_ = false;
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
    reopenLastEntry();
    endEntry();
  } else if (equalsLiteral(name, "t")) {
    t = false;
  } else if (equalsLiteral(name, "rPh")) {
    rPh = false;
  }
}

void SharedStrings::handleCharData(std::string_view text) {
  if (!t) return;
  reopenLastEntry();
  text_.append(text);
}

// Only an ill-nested part (an item ended twice, text after an item's end) gets here with
// the last entry open.
void SharedStrings::reopenLastEntry() {
  if (!std::exchange(lastEntryOpen_, false)) return;
  std::size_t end = entryBegin();
  std::size_t begin = offsets_.size() > 1 ? offsets_[offsets_.size() - 2] : 0;
  std::string last(text_.view().substr(begin, end - begin));
  text_.append(last);
}

// A plain item, outside any item: its text goes beyond the last entry, where the item
// being read is kept, and becomes an entry when the item is taken. 0, with nothing kept,
// for anything else or an item the bytes cut short.
std::size_t SharedStrings::measureElement(std::string_view bytes) {
  if (si || t || rPh) return 0;  // inside an item: its events decide
  static constexpr char kOpen[] = "<si><t>", kOpenPreserving[] = "<si><t xml:space=\"preserve\">";
  static constexpr char kClose[] = "</t></si>";
  std::size_t i = hasLiteralAt(bytes, 0, kOpen)             ? sizeof kOpen - 1
                  : hasLiteralAt(bytes, 0, kOpenPreserving) ? sizeof kOpenPreserving - 1
                                                            : 0;
  if (i == 0) return 0;
  std::size_t begin = entryBegin();
  text_.truncate(begin);
  lastEntryOpen_ = false;
  i = decodePlainText(bytes, i, [&](std::string_view piece) { text_.append(piece); });
  if (hasLiteralAt(bytes, i, kClose)) return i + sizeof kClose - 1;
  text_.truncate(begin);
  return 0;
}

void SharedStrings::takeElement() {
  endEntry();
}

// Each item costs its text and an offset, however little XML it took: a few megabytes of
// deflated empty items would otherwise claim gigabytes.
void SharedStrings::endEntry() {
  if (text_.size() + sizeof(std::uint64_t) * (offsets_.size() + 1) > maxBytes_)
    throw DataError("the shared-string table would take more than " +
                    std::to_string(maxBytes_ >> 20) + " MiB");
  offsets_.push_back(text_.size());
  lastEntryOpen_ = true;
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

void SharedStrings::escapeStrings() {
  // A table without the three characters stays as it is, rather than copied whole.
  if (text_.view().find_first_of("\r\n\t") == std::string_view::npos) return;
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

// One character for one: done in place, so that a large table is not held twice.
void SharedStrings::replaceLineBreaks() {
  char* text = text_.data();
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\t') text[i] = ' ';
}

}  // namespace gridwain
