#include "sheet/ChunkedSheet.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "sheet/Sheet.h"
#include "xml/TextPosition.h"

namespace gridwain {

namespace {

constexpr std::string_view kRowEnd = "</row>";
constexpr std::size_t kReadPiece = std::size_t{1} << 18;
// A chunk that finds no row end this far past its size ends the chunking: rows that long
// (or rows written with a prefix) are converted on one thread rather than held.
constexpr std::size_t kMaxRowSearch = std::size_t{2} << 20;
// The bytes after a row end that tell the next row's number.
constexpr std::size_t kCutLookahead = 256;
// Chunks read ahead of the one joined next: enough that neither thread waits for the
// other, few enough to keep memory flat.
constexpr std::size_t kQueuedChunks = 4;
// A sheet of plain cells writes at most a byte of CSV per this many bytes of XML, about:
// chunks of such sheets keep their full size.
constexpr std::size_t kPlainCsvShare = 2;
// A chunk's CSV is held until its turn, and a reference to a long shared string makes
// megabytes of it from a few bytes of XML: a chunk whose CSV passes this is given up, and
// one thread, which writes each row as it ends, goes on from its start.
constexpr std::size_t kMaxChunkCsv = std::size_t{8} << 20;

// Raised by a chunk's output past kMaxChunkCsv, through the chunk's conversion.
struct ChunkTooLarge {};

// The position after a stretch of text that starts at `start` and, counted from a
// document's start, ends at `stretch`. A seam follows a '>', never a carriage return, so
// a line feed at the stretch's start counts as a line end either way.
TextPosition followedBy(const TextPosition& start, const TextPosition& stretch) {
  if (stretch.line == 1)
    return {start.line, start.column + stretch.column, stretch.afterCarriageReturn};
  return {start.line + stretch.line - 1, stretch.column, stretch.afterCarriageReturn};
}

// How the chunker ended a chunk.
enum class Cut {
  none,  // nothing was left
  row,   // right after a "</row>"
  last,  // at the end of the part
  tail,  // elsewhere: the rows from here on go to one thread
};

// Cuts the part into chunks right after "</row>". The cut is only a candidate: the lexer
// confirms, chunk by chunk, that it fell between two rows of the sheet data.
class RowChunker {
 public:
  // `mayCutBefore` tells, from the bytes after a row end, whether a chunk had better not
  // start there; such row ends are passed over while others are near.
  using CutCheck = std::function<bool(std::string_view after)>;
  RowChunker(const ByteSource& source, std::size_t chunkBytes, CutCheck mayCutBefore)
      : source_(source), size_(chunkBytes), mayCutBefore_(std::move(mayCutBefore)) {}

  // A sheet that writes more CSV per byte of XML than plain cells gets smaller chunks, so
  // that the queue holds about as many bytes whatever the sheet: `csvBytes` came of
  // `xmlBytes`.
  void fitTo(std::size_t xmlBytes, std::size_t csvBytes) {
    std::size_t fitted = size_ * (xmlBytes + xmlBytes / kPlainCsvShare) / (xmlBytes + csvBytes);
    size_ = std::clamp<std::size_t>(fitted, 1, size_);
  }

  Cut next(std::string& chunk) {
    chunk.swap(carry_);
    carry_.clear();
    chunk.reserve(size_ + kReadPiece);
    std::size_t from = size_ > kRowEnd.size() ? size_ - kRowEnd.size() : 0;
    std::optional<std::size_t> passed;  // the first row end passed over
    for (;;) {
      if (chunk.size() >= size_) {
        if (std::optional<Cut> cut = cutWithin(chunk, from, passed)) return *cut;
      }
      if (ended_) return failure_ ? Cut::tail : chunk.empty() ? Cut::none : Cut::last;
      read(chunk);
    }
  }

  // The part from `taken` on (chunks cut but not joined, in order), then what was not
  // cut yet, then the source's failure if it failed.
  ByteSource rest(std::vector<std::string_view> taken) {
    taken.emplace_back(carry_);
    return [this, taken = std::move(taken), next = std::size_t{0}](
               char* buffer, std::size_t capacity) mutable -> std::size_t {
      for (; next < taken.size(); ++next) {
        std::string_view& piece = taken[next];
        if (piece.empty()) continue;
        std::size_t n = std::min(capacity, piece.size());
        std::copy_n(piece.data(), n, buffer);
        piece.remove_prefix(n);
        return n;
      }
      if (failure_) std::rethrow_exception(failure_);
      return ended_ ? 0 : source_(buffer, capacity);
    };
  }

 private:
  // Searches a chunk that has its size for a row end to cut after, from `from` on, and
  // leaves `from` where the next search, with more bytes read, goes on.
  std::optional<Cut> cutWithin(std::string& chunk, std::size_t& from,
                               std::optional<std::size_t>& passed) {
    std::size_t found = chunk.find(kRowEnd, from);
    for (; found != std::string::npos; found = chunk.find(kRowEnd, from)) {
      std::size_t cut = found + kRowEnd.size();
      if (!ended_ && chunk.size() - cut < kCutLookahead) break;  // the next row's tag
      if (mayCutBefore_(std::string_view(chunk).substr(cut))) return cutAt(chunk, cut);
      if (!passed) passed = cut;
      from = cut;
    }
    from = found != std::string::npos ? found
                                      : chunk.size() - std::min(chunk.size(), kRowEnd.size() - 1);
    if (passed && chunk.size() > size_ + kMaxRowSearch / 2) return cutAt(chunk, *passed);
    if (chunk.size() > size_ + kMaxRowSearch) return Cut::tail;
    return std::nullopt;
  }
  Cut cutAt(std::string& chunk, std::size_t cut) {
    carry_.assign(chunk, cut);
    chunk.resize(cut);
    return Cut::row;
  }
  // A failure of the source ends the chunks; it is rethrown where one thread would meet
  // it, after the bytes read before it.
  void read(std::string& chunk) {
    std::size_t old = chunk.size();
    chunk.resize(old + kReadPiece);
    std::size_t n = 0;
    try {
      n = source_(chunk.data() + old, kReadPiece);
    } catch (...) {
      failure_ = std::current_exception();
    }
    chunk.resize(old + n);
    if (n == 0) ended_ = true;
  }

  const ByteSource& source_;
  std::size_t size_;
  CutCheck mayCutBefore_;
  std::string carry_;  // read past the last cut
  bool ended_ = false;
  std::exception_ptr failure_;
};

// An output stream appending to a string of at most kMaxChunkCsv bytes.
class TextBuffer : public std::streambuf {
 public:
  std::string* target = nullptr;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    makeRoom(static_cast<std::size_t>(count));
    target->append(bytes, static_cast<std::size_t>(count));
    return count;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    makeRoom(1);
    target->push_back(static_cast<char>(c));
    return c;
  }

 private:
  void makeRoom(std::size_t size) const {
    if (size > kMaxChunkCsv - std::min(kMaxChunkCsv, target->size())) throw ChunkTooLarge{};
  }
};

// A chunk's records as CSV bytes, with what its join needs.
struct ChunkResult {
  std::string csv;
  std::uint64_t records = 0;
  // The first row opening a gap, and where in `csv` its empty records go.
  std::optional<std::pair<std::int64_t, std::size_t>> gap;
  ChunkEnd end;
  bool last = false;
  // Given up, its CSV past kMaxChunkCsv or not kept whole: neither joined nor failed.
  bool givenUp = false;
  std::exception_ptr failure;
  // Whether the merged-cell fill needed no anchor text of the rows before the chunk, and
  // the anchor texts it recorded.
  bool selfContained = true;
  MergedCells::Anchors anchors;
  // Whether its rows can be joined at all: else one thread converts them again.
  bool joinable() const { return !givenUp && selfContained; }
};

// Converts chunks with a sheet and a CSV writer of its own into memory.
class ChunkConverter {
 public:
  ChunkConverter(const Sheet& model, const CsvWriter& format)
      : sheet_(model.twin()), stream_(&buffer_), sink_(stream_), writer_(format.twin(sink_)) {
    stream_.exceptions(std::ios::badbit);  // so that ChunkTooLarge passes through the stream
  }

  ChunkResult convert(std::string_view xml, const SheetSeam* seam, bool last) {
    ChunkResult result;
    result.last = last;
    // The sink may still hold a part of the chunk given up; no chunk after that one is
    // joined, so none needs converting.
    if (givenUp_) {
      result.givenUp = true;
      return result;
    }
    buffer_.target = &result.csv;
    std::uint64_t records = writer_.records();
    std::uint64_t bytes = sink_.textBytes();
    // Nothing may escape: on the second thread it would end the process.
    try {
      result.end = sheet_->convertChunk(writer_, xml, seam, [&](std::int64_t row) {
        result.gap = {row, static_cast<std::size_t>(sink_.textBytes() - bytes)};
      });
      sink_.flush();
    } catch (const ChunkTooLarge&) {
      result.givenUp = givenUp_ = true;
    } catch (...) {
      result.failure = std::current_exception();
      if (!flushAfter()) result.givenUp = givenUp_ = true;
    }
    buffer_.target = &spare_;  // the result leaves; the sink must never write into it again
    result.records = writer_.records() - records;
    result.selfContained = sheet_->chunkSelfContained();
    result.anchors = sheet_->chunkAnchors();
    return result;
  }

 private:
  // The records before a failure still go out. False when they cannot all be kept (past
  // kMaxChunkCsv, or out of memory): the chunk is then given up, and one thread converts
  // its rows again, writing each record before the failure as it meets it.
  bool flushAfter() {
    try {
      sink_.flush();
    } catch (...) {
      return false;
    }
    return true;
  }

  std::unique_ptr<Sheet> sheet_;
  bool givenUp_ = false;
  std::string spare_;
  TextBuffer buffer_;
  std::ostream stream_;
  OutputSink sink_;
  CsvWriter writer_;
};

// The chunks read ahead, in order, each converted by whichever thread comes first: the
// second thread takes them from the front, this one too when it has nothing to join.
class ChunkQueue {
 public:
  struct Slot {
    std::string xml;
    Cut cut = Cut::none;
    bool taken = false;  // being converted or converted, or never to be (not a row chunk)
    std::optional<ChunkResult> result;
  };

  ChunkQueue(const Sheet& model, const CsvWriter& format, const SheetSeam& start)
      : start_(start), converter_(model, format), thread_([this] { work(); }) {}
  ~ChunkQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return slots_.size();
  }
  void push(Slot slot) {
    slot.taken = slot.cut != Cut::row && slot.cut != Cut::last;
    {
      std::lock_guard lock(mutex_);
      slots_.push_back(std::move(slot));
    }
    changed_.notify_all();
  }
  // The front slot once it can be joined, converting chunks on this thread meanwhile.
  Slot& front(ChunkConverter& here) {
    std::unique_lock lock(mutex_);
    for (;;) {
      Slot& first = slots_.front();
      if (first.result || first.cut == Cut::none || first.cut == Cut::tail) return first;
      if (Slot* open = untaken()) {
        lock.unlock();
        convert(*open, here, lock);
        continue;
      }
      changed_.wait(lock);
    }
  }
  void pop() {
    std::lock_guard lock(mutex_);
    slots_.pop_front();
  }
  // The chunks not joined, in order, for one thread to go on with; the second thread
  // takes no more of them.
  std::vector<std::string_view> stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    std::vector<std::string_view> left;
    for (const Slot& slot : slots_)
      left.emplace_back(slot.xml);
    return left;
  }

 private:
  Slot* untaken() {
    auto open = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.taken; });
    if (open == slots_.end()) return nullptr;
    open->taken = true;
    return &*open;
  }
  // Unlocked on entry, locked on return.
  void convert(Slot& slot, ChunkConverter& converter, std::unique_lock<std::mutex>& lock) {
    ChunkResult result = converter.convert(slot.xml, &start_, slot.cut == Cut::last);
    lock.lock();
    slot.result = std::move(result);
    changed_.notify_all();
  }
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Slot* open = nullptr;
      changed_.wait(lock, [&] { return stopping_ || (open = untaken()) != nullptr; });
      if (stopping_) return;
      lock.unlock();
      convert(*open, converter_, lock);
    }
  }

  const SheetSeam& start_;
  std::deque<Slot> slots_;  // references stay valid as slots come and go at the ends
  ChunkConverter converter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;
};

// Writes chunks in order into the output, with the empty records of the gap at each
// chunk's start, and keeps the seam one thread would stand at after them.
class ChunkJoiner {
 public:
  ChunkJoiner(Sheet& sheet, CsvWriter& out, SheetSeam seam, std::size_t& joined)
      : sheet_(sheet), out_(out), seam_(std::move(seam)), joined_(joined) {}

  // False, writing nothing, when the chunk was given up or did not end where the next
  // one started (or the part does not end with it): the rows from its start go to one
  // thread. A failed chunk's records are written and its failure rethrown. The anchor
  // texts of a chunk joined go to `sheet`, which goes on after the chunks when one thread
  // takes over.
  bool join(const ChunkResult& chunk) {
    if (!chunk.joinable()) return false;
    if (!chunk.failure && !endsAsExpected(chunk)) return false;
    std::string_view csv = chunk.csv;
    if (chunk.gap) {
      auto [row, offset] = *chunk.gap;
      out_.append(csv.substr(0, offset), 0);
      writeGap(row);
      csv.remove_prefix(offset);
    }
    out_.append(csv, chunk.records);
    ++joined_;
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    sheet_.adoptChunkAnchors(chunk.anchors);
    if (chunk.end.seam) {
      seam_.scan.position = followedBy(seam_.scan.position, chunk.end.seam->scan.position);
      if (chunk.end.seam->rows.lastRowNum) seam_.rows.lastRowNum = chunk.end.seam->rows.lastRowNum;
    }
    return true;
  }
  // Where one thread goes on after the chunks joined so far.
  const SheetSeam& seam() const { return seam_; }

 private:
  bool endsAsExpected(const ChunkResult& chunk) const {
    if (chunk.last) return chunk.end.documentEnded;
    const std::optional<SheetSeam>& end = chunk.end.seam;
    return end && end->scan == seam_.scan && end->rows.columnsCount == seam_.rows.columnsCount &&
           end->rows.maxColumns == seam_.rows.maxColumns;
  }
  void writeGap(std::int64_t row) {
    static const std::vector<std::string_view> kEmptyRecord;
    for (std::int64_t r = std::max<std::int64_t>(*seam_.rows.lastRowNum, 0) + 1; r < row; ++r)
      out_.writeRecord(kEmptyRecord);
  }

  Sheet& sheet_;
  CsvWriter& out_;
  SheetSeam seam_;
  std::size_t& joined_;
};

}  // namespace

void convertInChunks(Sheet& sheet, CsvWriter& out, const ByteSource& source, std::size_t chunkBytes,
                     std::size_t& joined) {
  joined = 0;
  RowChunker chunks(source, chunkBytes,
                    [&sheet](std::string_view after) { return sheet.mayStartChunk(after); });
  std::string a;
  if (chunks.next(a) != Cut::row) {
    sheet.streamRows(out, chunks.rest({a}), nullptr);
    return;
  }
  ChunkConverter here(sheet, out);
  ChunkResult head = here.convert(a, nullptr, false);
  if (!head.joinable() || (!head.failure && !head.end.seam)) {
    sheet.streamRows(out, chunks.rest({a}), nullptr);
    return;
  }
  chunks.fitTo(a.size(), head.csv.size());
  // Every chunk starts from the head's seam, not knowing the last row before it nor where
  // in the document it starts: the joiner follows both.
  SheetSeam start = head.end.seam ? *head.end.seam : SheetSeam{};
  start.scan.position = {};
  ChunkJoiner joiner(sheet, out, start, joined);
  joiner.join(head);
  start.rows.lastRowNum.reset();
  bool ended = false;
  ChunkQueue queue(sheet, out, start);
  for (;;) {
    while (!ended && queue.size() < kQueuedChunks) {
      ChunkQueue::Slot slot;
      slot.cut = chunks.next(slot.xml);
      ended = slot.cut != Cut::row;
      queue.push(std::move(slot));
    }
    ChunkQueue::Slot& first = queue.front(here);
    if (!first.result || !joiner.join(*first.result)) {
      sheet.streamRows(out, chunks.rest(queue.stop()), &joiner.seam());
      return;
    }
    if (first.cut == Cut::last) return;
    queue.pop();
  }
}

}  // namespace gridwain
