/*
 * Formats sheets and encodings as text for printing. Each function builds and returns a whole
 * string, ending in a line feed when there is anything to list, and writes nothing itself.
 */
#include "cli/Listings.h"

#include <cstdio>

namespace gridwain {

namespace {

// A JSON string: quotes, backslashes and control characters escaped; UTF-8 kept.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The cast below matters where char is signed: UTF-8 bytes from 0x80 up would be negative
    // there, pass as below 0x20 and be escaped.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

std::string formatSheetList(const std::vector<SheetInfo>& sheets) {
  std::string out;
  for (const SheetInfo& sheet : sheets)
    out += std::to_string(sheet.number) + '\t' + sheet.name + '\t' + sheet.state + '\n';
  return out;
}

std::string formatSheetListJson(const std::vector<SheetInfo>& sheets) {
  std::string out = "[";
  for (const SheetInfo& sheet : sheets) {
    // The opening bracket alone has size 1, so a larger size means an object came before. No
    // sheets give "[]".
    if (out.size() > 1) out += ", ";
    out += "{\"number\": " + std::to_string(sheet.number) +
           ", \"name\": " + jsonString(sheet.name) + ", \"state\": " + jsonString(sheet.state) +
           "}";
  }
  return out + "]\n";
}

std::string formatEncodingList(const std::vector<EncodingInfo>& encodings) {
  std::string out;
  for (const EncodingInfo& encoding : encodings) {
    out += encoding.name;
    // Pads the name to 12 columns: a name of 5 bytes gets 7 blanks, one of 12 or more gets a
    // single blank. After the first alias the separator turns into a comma.
    std::string separator =
        std::string(encoding.name.size() < 12 ? 12 - encoding.name.size() : 1, ' ');
    for (const std::string& alias : encoding.aliases) {
      out += separator + alias;
      separator = ", ";
    }
    out += '\n';
  }
  return out +
         "Names are matched in any letter case, with \"_\", \"-\" and \" \" alike; other names "
         "that the\n"
         "C library's iconv knows (iconv --list) are accepted too.\n";
}

}  // namespace gridwain
