#include "tables/SharedStrings.h"

#include "xml/StreamParser.h"

namespace gridwain {

namespace {

// Element names are compared without their prefix: "x:si" is "si".
std::string_view localName(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

void SharedStrings::parse(const ByteSource& source) {
  StreamParser parser(XmlEventSink::of(*this));
  parser.parse(source);
  shrink();
}

void SharedStrings::parse(const ByteSourceOpener& open) {
  StreamParser parser(XmlEventSink::of(*this));
  parser.parseReopenable(open);
  shrink();
}

// The table lives as long as the converter: give back what growing it left spare.
void SharedStrings::shrink() {
  text_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

void SharedStrings::add(std::string_view entry) {
  text_ += entry;
  offsets_.push_back(text_.size());
}

void SharedStrings::handleStartElement(std::string_view name, const XmlAttributes&) {
  name = localName(name);
  if (name == "si") {
    si = true;
    value.clear();
  } else if (name == "t" && rPh) {
    t = false;
  } else if (name == "t" && si) {
    t = true;
  } else if (name == "rPh") {
    rPh = true;
  }
}

void SharedStrings::handleEndElement(std::string_view name) {
  name = localName(name);
  if (name == "si") {
    si = false;
    add(value);
  } else if (name == "t") {
    t = false;
  } else if (name == "rPh") {
    rPh = false;
  }
}

void SharedStrings::handleCharData(std::string_view text) {
  if (t) value += text;
}

template <class Rewrite>
void SharedStrings::rewriteAll(Rewrite&& rewrite) {
  std::string text;
  text.reserve(text_.size());
  std::size_t begin = 0;
  for (auto& end : offsets_) {
    for (char c : std::string_view(text_).substr(begin, end - begin)) rewrite(c, text);
    begin = end;
    end = text.size();
  }
  text_ = std::move(text);
}

void SharedStrings::escape_strings() {
  // Applying the three replacements one after another equals one pass that maps each
  // character: none of them produces a character that a later one replaces.
  rewriteAll([](char c, std::string& out) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  });
}

void SharedStrings::replace_line_breaks() {
  rewriteAll([](char c, std::string& out) { out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c; });
}

}  // namespace gridwain
