#include "sheet/EscapePrepass.h"

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "base/Text.h"
#include "xml/StreamParser.h"

namespace gridwain {

namespace {

constexpr std::string_view kOpen = "<v>";
constexpr std::string_view kClose = "</v>";

struct Rewrite {
  std::string_view reference;
  std::string_view escape;
};
// Applied one after the other, as three passes over the whole text would.
constexpr Rewrite kRewrites[] = {{"&#13;", "\\r"}, {"&#9;", "\\t"}, {"&#10;", "\\n"}};

class EscapeFilter {
 public:
  EscapeFilter(ByteSource inner, ParsePath path)
      : inner_(std::move(inner)), bulk_(path == ParsePath::plain) {}

  // Fills `buffer` as far as the text goes, so that the parser reads in the same pieces
  // as from the text itself: expat names a fault in malformed XML by where its reads end,
  // and the chunks of a sheet hand it their text whole. A failure after some bytes waits
  // for the next read, so that the rows before it are converted first.
  std::size_t read(char* buffer, std::size_t capacity) {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    std::size_t filled = 0;
    while (filled < capacity) {
      std::size_t n = 0;
      try {
        n = readSome(buffer + filled, capacity - filled);
      } catch (...) {
        if (filled == 0) throw;
        failure_ = std::current_exception();
        break;
      }
      if (n == 0) break;
      filled += n;
    }
    return filled;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 18;

  // Rewritten text first, then the input passed on unchanged after it, copied straight
  // from the input; on the plain path, input without references goes into `buffer` as it
  // is read.
  std::size_t readSome(char* buffer, std::size_t capacity) {
    while (outPos_ == out_.size() && passBegin_ == passEnd_) {
      out_.clear();
      outPos_ = 0;
      if (done_) return 0;
      if (!bulk_)
        refill();
      else if (std::size_t direct = readDirect(buffer, capacity))
        return direct;
      process();
    }
    if (outPos_ < out_.size()) {
      std::size_t n = std::min(capacity, out_.size() - outPos_);
      std::memcpy(buffer, out_.data() + outPos_, n);
      outPos_ += n;
      return n;
    }
    std::size_t n = std::min(capacity, passEnd_ - passBegin_);
    std::memcpy(buffer, in_.data() + passBegin_, n);
    passBegin_ += n;
    return n;
  }

  // Only once everything passed on is read, so no input still to be passed on moves.
  void refill() {
    dropPassedOn();
    if (eof_) return;
    std::size_t old = in_.size();
    in_.resize(old + kChunk);
    std::size_t n = inner_(in_.data() + old, kChunk);
    in_.resize(old + n);
    eof_ = n == 0;
  }

  void dropPassedOn() {
    passBegin_ = passEnd_ = 0;
    in_.erase(0, pos_);
    scan_ -= pos_;
    searched_ -= std::min(searched_, pos_);
    bulkSearched_ -= std::min(bulkSearched_, pos_);
    pos_ = 0;
  }

  // The input read straight into the reader's buffer after the input still held: when a
  // "<" comes before its first "&#", everything before the last such "<" is passed on as it
  // stands (passPlainValues says why) and only the rest is kept. Otherwise the bytes join
  // the held input, as refill() would read them, and 0 says to process them.
  std::size_t readDirect(char* buffer, std::size_t capacity) {
    std::size_t held = in_.size() - pos_;
    if (eof_ || held > capacity / 2) {
      refill();
      return 0;
    }
    std::memcpy(buffer, in_.data() + pos_, held);
    std::size_t n = inner_(buffer + held, std::min(capacity - held, kChunk));
    std::size_t size = held + n;
    std::size_t clean = std::min(size, findBytePair(std::string_view(buffer, size), 0, '&', '#'));
    const void* last = n == 0 ? nullptr : memrchr(buffer, '<', clean);
    std::size_t end = last ? static_cast<std::size_t>(static_cast<const char*>(last) - buffer) : 0;
    if (end == 0) {
      dropPassedOn();
      in_.append(buffer + held, n);
      eof_ = n == 0;
      return 0;
    }
    in_.assign(buffer + end, size - end);
    pos_ = scan_ = searched_ = bulkSearched_ = 0;
    return end;
  }

  // Passes input on up to where a value element may still be incomplete. Input is
  // released in bulk: only a value holding a reference is rewritten, and most hold none.
  void process() {
    if (bulk_) passPlainValues();
    for (;;) {
      std::size_t open = findValueOpen(scan_);
      if (open == std::string::npos) {
        // The last bytes may begin a "<v>" that the next chunk completes.
        std::size_t keep =
            eof_ ? 0 : std::min(kOpen.size() - 1, in_.size() - std::max(pos_, scan_));
        release(in_.size() - keep);
        break;
      }
      std::size_t body = open + kOpen.size();
      std::size_t stop = findMarkup(std::max(body, searched_));
      bool complete =
          stop != std::string::npos && (in_[stop] == '>' || stop + kClose.size() <= in_.size());
      if (!complete && !eof_) {
        waitForValueEnd(body, stop);
        release(open);
        break;
      }
      if (stop == std::string::npos) {
        release(in_.size());
        break;
      }
      scan_ = stop;
      if (in_.compare(stop, kClose.size(), kClose) != 0) continue;
      std::string_view value = std::string_view(in_).substr(body, stop - body);
      if (value.find('&') == std::string_view::npos) continue;
      release(body);
      appendEscaped(value);
      pos_ = stop;
    }
    done_ = eof_ && pos_ == in_.size();
  }

  // A value ends at the first "<" or ">" after its "<v>", so every value opened before the
  // last "<" ahead of the first "&#" ends there too and holds no reference: all that goes
  // on unchanged. The last "<" may open a value that the search below takes up. Both
  // searches go on where the last call's ended, so that a long value held across many reads
  // is looked at once rather than once per read: before `bulkSearched_` no "&#" starts, and
  // the only "<" left there is the one a release already stopped at.
  void passPlainValues() {
    std::size_t from = std::max(scan_, bulkSearched_);
    std::size_t pair = findBytePair(in_, from, '&', '#');
    std::size_t clean = std::min(in_.size(), pair);
    // The last byte may begin a "&#" that the next read completes.
    bulkSearched_ = pair != std::string::npos ? pair
                    : in_.empty()             ? from
                                              : std::max(from, in_.size() - 1);
    if (clean <= from) return;
    const void* last = memrchr(in_.data() + from, '<', clean - from);
    if (last) release(static_cast<std::size_t>(static_cast<const char*>(last) - in_.data()));
  }

  // The value from `body` on is held until its end arrives: searched once, and within
  // the parser's bound on texts.
  void waitForValueEnd(std::size_t body, std::size_t stop) {
    if (stop != std::string::npos) return;
    searched_ = in_.size();
    if (in_.size() - body > kMaxTextBytes) refuseLongText();
  }

  // The next "<v>": every value starts with one, so a search for "<" and a look at the
  // two bytes after it beats a general substring search restarted per value.
  std::size_t findValueOpen(std::size_t from) const {
    for (std::size_t at = from; at + kOpen.size() <= in_.size(); ++at) {
      const void* hit = std::memchr(in_.data() + at, '<', in_.size() - at);
      if (!hit) break;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - in_.data());
      if (in_.compare(at, kOpen.size(), kOpen) == 0) return at;
    }
    return std::string::npos;
  }

  // The first "<" or ">" from `from` on.
  std::size_t findMarkup(std::size_t from) const {
    for (std::size_t i = from; i < in_.size(); ++i)
      if (in_[i] == '<' || in_[i] == '>') return i;
    return std::string::npos;
  }

  // Input up to `end` goes on unchanged, after what is there already.
  void release(std::size_t end) {
    if (passEnd_ != pos_) flushPassed();
    if (passBegin_ == passEnd_) passBegin_ = pos_;
    passEnd_ = end;
    pos_ = end;
    scan_ = std::max(scan_, end);
  }

  void flushPassed() {
    out_.append(in_, passBegin_, passEnd_ - passBegin_);
    passBegin_ = passEnd_ = pos_;
  }

  // In the value, each rewrite takes the last reference with a character on both sides.
  void appendEscaped(std::string_view value) {
    value_.assign(value);
    for (const Rewrite& rewrite : kRewrites) {
      if (value_.size() < rewrite.reference.size() + 2) continue;
      std::size_t hit =
          value_.rfind(rewrite.reference, value_.size() - rewrite.reference.size() - 1);
      if (hit == std::string::npos || hit == 0) continue;
      value_.replace(hit, rewrite.reference.size(), rewrite.escape);
    }
    flushPassed();
    out_ += value_;
  }

  ByteSource inner_;
  bool bulk_;
  std::string in_;
  std::size_t pos_ = 0;           // first input byte not yet passed on
  std::size_t scan_ = 0;          // where the search for the next value goes on, at or after pos_
  std::size_t searched_ = 0;      // the open value's text up to here holds no markup
  std::size_t bulkSearched_ = 0;  // where passPlainValues() goes on
  bool eof_ = false;
  bool done_ = false;
  std::string out_;
  std::size_t outPos_ = 0;
  // Input passed on unchanged after `out_`, not copied: in_[passBegin_, passEnd_).
  std::size_t passBegin_ = 0;
  std::size_t passEnd_ = 0;
  std::string value_;
  std::exception_ptr failure_;  // met after some bytes of a read, raised at the next
};

}  // namespace

ByteSource escapedSource(ByteSource inner, ParsePath path) {
  auto filter = std::make_shared<EscapeFilter>(std::move(inner), path);
  return [filter](char* buffer, std::size_t capacity) { return filter->read(buffer, capacity); };
}

void escapeSheetText(std::string& text) {
  text = readAll(escapedSource(textSource(text)));
}

}  // namespace gridwain
