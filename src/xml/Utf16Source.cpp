#include "xml/Utf16Source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/Utf8.h"

namespace gridwain {

namespace {

enum class Order { undecided, unchanged, littleEndian, bigEndian };

constexpr std::size_t kRead = std::size_t{64} << 10;
// A declaration is short; one longer than this is left as written, for the parser to judge.
constexpr std::size_t kMaxDeclaration = 1024;
// Never the lead of a UTF-8 sequence: marks what UTF-16 could not decode.
constexpr char kUndecodable = '\xFF';

// The declaration's encoding name replaced by UTF-8, once the whole declaration is there.
// False while it may still be incomplete.
bool renameEncoding(std::string& text, bool ended) {
  if (!text.starts_with("<?xml")) return text.size() >= 5 || ended;
  std::size_t close = text.find("?>");
  if (close == std::string::npos) return text.size() > kMaxDeclaration || ended;
  std::size_t name = text.find("encoding", 5);
  if (name == std::string::npos || name > close) return true;
  std::size_t at = name + 8;
  auto skipSpace = [&] {
    while (at < close && std::strchr(" \t\r\n", text[at]) != nullptr)
      ++at;
  };
  skipSpace();
  if (at >= close || text[at] != '=') return true;
  ++at;
  skipSpace();
  if (at >= close || (text[at] != '"' && text[at] != '\'')) return true;
  std::size_t end = text.find(text[at], at + 1);
  if (end == std::string::npos || end > close) return true;
  text.replace(at + 1, end - at - 1, "UTF-8");
  return true;
}

class Utf16Reader {
 public:
  explicit Utf16Reader(ByteSource source) : source_(std::move(source)) {}

  std::size_t read(char* buffer, std::size_t capacity) {
    if (order_ == Order::undecided) decide();
    if (order_ == Order::unchanged && out_.size() == taken_)
      return ended_ ? 0 : source_(buffer, capacity);
    // The start of the text stays back until its declaration is whole.
    while ((out_.size() == taken_ || !declarationDone_) && !ended_)
      decodeMore();
    std::size_t n = std::min(capacity, out_.size() - taken_);
    std::memcpy(buffer, out_.data() + taken_, n);
    taken_ += n;
    return n;
  }

 private:
  // The order from the first bytes, as the XML parser tells it; those bytes are kept for
  // the reads to come.
  void decide() {
    std::string head = readUpTo(source_, 4);
    auto starts = [&](std::string_view bytes) { return head.starts_with(bytes); };
    std::size_t mark = 0;
    if (starts("\xFF\xFE") || starts(std::string_view("<\0", 2))) {
      order_ = Order::littleEndian;
      mark = starts("\xFF\xFE") ? 2 : 0;
    } else if (starts("\xFE\xFF") || starts(std::string_view("\0<", 2))) {
      order_ = Order::bigEndian;
      mark = starts("\xFE\xFF") ? 2 : 0;
    } else {
      order_ = Order::unchanged;
      ended_ = head.size() < 4;
      out_ = std::move(head);
      return;
    }
    in_ = head.substr(mark);
    declarationDone_ = false;
  }

  void decodeMore() {
    std::size_t kept = in_.size();
    in_.resize(kept + kRead);
    std::size_t n = source_(in_.data() + kept, kRead);
    in_.resize(kept + n);
    if (n == 0) ended_ = true;
    out_.erase(0, taken_);
    taken_ = 0;
    std::size_t used = decode();
    in_.erase(0, used);
    if (ended_ && !in_.empty()) {  // half a code unit, or a lead surrogate, at the end
      out_ += kUndecodable;
      in_.clear();
    }
    if (!declarationDone_) declarationDone_ = renameEncoding(out_, ended_);
  }

  // Decodes the whole code units and pairs in `in_`; returns the bytes used.
  std::size_t decode() {
    std::size_t i = 0;
    for (; i + 2 <= in_.size(); i += 2) {
      std::uint32_t unit = codeUnit(i);
      if (unit >= 0xD800 && unit < 0xDC00) {
        if (i + 4 > in_.size()) break;  // its pair comes with the next read
        std::uint32_t low = codeUnit(i + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          appendUtf8(out_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
        out_ += kUndecodable;
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        out_ += kUndecodable;
      } else {
        appendUtf8(out_, unit);
      }
    }
    return i;
  }

  std::uint32_t codeUnit(std::size_t i) const {
    auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(in_[k]));
    };
    return order_ == Order::littleEndian ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
  }

  ByteSource source_;
  Order order_ = Order::undecided;
  std::string in_;   // bytes read and not yet decoded
  std::string out_;  // UTF-8 not yet handed out, from `taken_` on
  std::size_t taken_ = 0;
  bool ended_ = false;
  bool declarationDone_ = true;
};

}  // namespace

ByteSource utf8Source(ByteSource source) {
  auto reader = std::make_shared<Utf16Reader>(std::move(source));
  return [reader](char* buffer, std::size_t capacity) { return reader->read(buffer, capacity); };
}

}  // namespace gridwain
