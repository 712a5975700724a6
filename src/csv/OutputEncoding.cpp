#include "csv/OutputEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "base/Text.h"
#include "base/Utf8.h"

namespace gridwain {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

iconv_t openIconv(const std::string& iconvName) {
  return iconv_open(iconvName.c_str(), "UTF-8");
}

bool opened(iconv_t cd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports failure as (iconv_t)-1.
  return cd != reinterpret_cast<iconv_t>(-1);
}

// Normalises both sides of each comparison, so "UTF_8" finds "utf-8". The pointer stays valid
// because the table is a static that is never changed.
const EncodingEntry* findListed(std::string_view name) {
  std::string wanted = normaliseEncodingName(name);
  for (const EncodingEntry& entry : encodingTable()) {
    if (normaliseEncodingName(entry.name) == wanted) return &entry;
    for (const std::string& alias : entry.aliases)
      if (normaliseEncodingName(alias) == wanted) return &entry;
  }
  return nullptr;
}

constexpr char32_t kCodePoints = 0x110000;
constexpr std::size_t kEncodedPiece = std::size_t{1} << 20;

// Pads to at least four hex digits: U+00E9, but U+1F600. Even eight digits fit the buffer, with
// the prefix and the terminating null.
std::string codePointName(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

UnencodableCharacter unencodable(char32_t code, const std::string& encoding) {
  return {code, "the character " + codePointName(code) + " has no representation in " + encoding};
}

// `text` (a character) through `cd` from its initial state and back to it; absent when
// `cd` refuses it.
std::optional<std::string> convertWhole(iconv_t cd, std::string_view text) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[64];
  char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write through it
  std::size_t inLeft = text.size();
  char* to = buffer;
  std::size_t room = sizeof buffer;
  if (iconv(cd, &in, &inLeft, &to, &room) == static_cast<std::size_t>(-1) || inLeft > 0)
    return std::nullopt;
  if (iconv(cd, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(to - buffer));
}

}  // namespace

// Each row holds the name, its aliases, the name iconv knows it by, and whether a UTF-8 byte order
// mark comes first. An empty iconv name means that the text is passed through as UTF-8.
const std::vector<EncodingEntry>& encodingTable() {
  // clang-format off
  static const std::vector<EncodingEntry> table{
      {"utf-8", {"utf8", "u8", "utf", "cp65001"}, "", false},
      {"utf-8-sig", {"utf8-sig", "u8-sig"}, "", true},
      {"utf-16", {"utf16", "u16"}, "UTF-16", false},
      {"utf-16-le", {"utf-16le", "utf16le", "utf16-le"}, "UTF-16LE", false},
      {"utf-16-be", {"utf-16be", "utf16be", "utf16-be"}, "UTF-16BE", false},
      {"utf-32", {"utf32", "u32"}, "UTF-32", false},
      {"utf-32-le", {"utf-32le", "utf32le", "utf32-le"}, "UTF-32LE", false},
      {"utf-32-be", {"utf-32be", "utf32be", "utf32-be"}, "UTF-32BE", false},
      {"ascii", {"us-ascii", "us", "646", "ansi-x3.4-1968"}, "ASCII", false},
      {"latin-1", {"latin1", "l1", "iso-8859-1", "iso8859-1", "8859", "cp819", "iso-ir-100"}, "ISO-8859-1", false},
      {"latin-2", {"latin2", "l2", "iso-8859-2", "iso8859-2"}, "ISO-8859-2", false},
      {"latin-9", {"latin9", "l9", "iso-8859-15", "iso8859-15"}, "ISO-8859-15", false},
      {"cp1250", {"windows-1250"}, "CP1250", false},
      {"cp1251", {"windows-1251"}, "CP1251", false},
      {"cp1252", {"windows-1252"}, "CP1252", false},
      {"mac-roman", {"macroman", "macintosh", "mac"}, "MACINTOSH", false},
      {"cp437", {"ibm437", "437"}, "CP437", false},
      {"cp850", {"ibm850", "850"}, "CP850", false},
      {"cp866", {"ibm866", "866"}, "CP866", false},
      {"koi8-r", {"koi8r"}, "KOI8-R", false},
      {"koi8-u", {"koi8u"}, "KOI8-U", false},
      {"shift-jis", {"shiftjis", "sjis", "s-jis"}, "SHIFT_JIS", false},
      {"cp932", {"ms932", "windows-31j"}, "CP932", false},
      {"euc-jp", {"eucjp", "ujis"}, "EUC-JP", false},
      {"euc-kr", {"euckr"}, "EUC-KR", false},
      {"gb18030", {}, "GB18030", false},
      {"gbk", {"cp936"}, "GBK", false},
      {"gb2312", {"euc-cn", "euccn"}, "EUC-CN", false},
      {"big5", {"big5-tw", "csbig5"}, "BIG5", false},
      {"big5-hkscs", {"big5hkscs"}, "BIG5-HKSCS", false},
  };
  // clang-format on
  return table;
}

// Makes spellings comparable: "Windows 1252" and "windows_1252" both become "windows-1252".
std::string normaliseEncodingName(std::string_view name) {
  std::string normal = asciiLower(std::string(name));
  for (char& c : normal)
    if (c == '_' || c == ' ') c = '-';
  return normal;
}

OutputEncoder::OutputEncoder(const std::string& name) : name_(name) {
  if (const EncodingEntry* listed = findListed(name)) {
    byteOrderMark_ = listed->byteOrderMark;
    if (listed->iconvName.empty() || open(listed->iconvName, listed->iconvName.starts_with("UTF-")))
      return;
  } else if (!name.empty() && std::isalnum(static_cast<unsigned char>(name.front())) &&
             name.find('/') == std::string::npos) {
    // iconv reads an empty name, or one that starts with "/" or blanks, as the locale's
    // encoding; its "//TRANSLIT" and "//IGNORE" change or drop what the encoding lacks.
    if (open(name, false) || open(normaliseEncodingName(name), false)) return;
  }
  throw OutputError("unknown output encoding '" + name +
                    "' (gridwain --print-encodings lists the accepted names)");
}

bool OutputEncoder::open(const std::string& iconvName, bool holdsEveryCharacter) {
  iconv_t cd = openIconv(iconvName);
  if (!opened(cd)) return false;
  iconv_ = cd;
  if (holdsEveryCharacter) return true;
  iconv_t probe = openIconv(iconvName);
  iconv_t reverse = iconv_open("UTF-8", iconvName.c_str());
  if (opened(probe) && opened(reverse)) {
    probe_ = probe;
    reverse_ = reverse;
    return true;
  }
  // Without a way back the characters cannot be tested; iconv's own refusals remain.
  if (opened(probe)) iconv_close(probe);
  if (opened(reverse)) iconv_close(reverse);
  return true;
}

OutputEncoder::~OutputEncoder() {
  for (void* cd : {iconv_, probe_, reverse_})
    if (cd) iconv_close(static_cast<iconv_t>(cd));
}

std::string_view OutputEncoder::preamble() const {
  return byteOrderMark_ ? kUtf8ByteOrderMark : std::string_view();
}

void OutputEncoder::encode(std::string_view text, std::string& out) {
  if (!iconv_) {
    out += text;
    return;
  }
  if (std::optional<char32_t> code = firstOneWay(text)) throw unencodable(*code, name_);
  std::size_t kept = out.size();
  char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write through it
  std::size_t inLeft = text.size();
  std::size_t produced = kept;
  while (inLeft > 0) {
    // Four bytes out per byte in cover every listed encoding; E2BIG grows it further. A
    // piece at a time, so that a long record does not reserve four times its size.
    out.resize(produced + 4 * std::min(inLeft, kEncodedPiece) + 16);
    char* to = out.data() + produced;
    std::size_t room = out.size() - produced;
    std::size_t rc = iconv(static_cast<iconv_t>(iconv_), &in, &inLeft, &to, &room);
    produced = static_cast<std::size_t>(to - out.data());
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    out.resize(kept);
    throw unencodable(leadingCharacter(std::string_view(in, inLeft)).code, name_);
  }
  out.resize(produced);
}

// ASCII is written as it stands in every listed encoding but Unicode's, whatever a table
// makes of its bytes when read (shift-jis reads "\\" back as U+00A5), as users expect.
std::optional<char32_t> OutputEncoder::firstOneWay(std::string_view text) {
  if (!probe_) return std::nullopt;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) continue;
    LenientCharacter character = leadingCharacter(text.substr(at));
    // Bytes that are no character are left to iconv, which refuses them.
    if (!character.complete || character.code >= kCodePoints) continue;
    if (!readsBack(character.code, text.substr(at, character.length))) return character.code;
    at += character.length - 1;
  }
  return std::nullopt;
}

// A character that cannot be encoded alone (a combining mark that big5-hkscs writes only
// together with its base) is left to the conversion in context, which refuses it or not.
bool OutputEncoder::readsBack(char32_t code, std::string_view character) {
  if (tested_.empty()) {
    tested_.assign(kCodePoints / 64, 0);
    readsBack_.assign(kCodePoints / 64, 0);
  }
  std::uint64_t bit = std::uint64_t{1} << (code % 64);
  if (!(tested_[code / 64] & bit)) {
    tested_[code / 64] |= bit;
    std::optional<std::string> encoded = convertWhole(static_cast<iconv_t>(probe_), character);
    if (!encoded || convertWhole(static_cast<iconv_t>(reverse_), *encoded) == character)
      readsBack_[code / 64] |= bit;
  }
  return readsBack_[code / 64] & bit;
}

// A null input asks iconv for the bytes that return a stateful encoding to its initial state, so
// this belongs after the last encode. When there are none, to does not move and the buffer returns
// to its former length.
void OutputEncoder::finish(std::string& out) {
  if (!iconv_) return;
  std::size_t produced = out.size();
  out.resize(produced + 64);
  char* to = out.data() + produced;
  std::size_t room = 64;
  iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, &to, &room);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace gridwain
