#include "RecordStream.h"

#include <chrono>
#include <functional>
#include <string_view>
#include <utility>

#include "Columns.h"
#include "Gil.h"

namespace gridwain::python {

namespace {

// A batch is handed over at this much text, this many fields or this many records,
// whichever comes first: rows padded out to thousands of empty fields hold no text, but
// each field still costs its end here and its place in a Python list.
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr std::size_t kBatchFields = 1 << 17;
constexpr std::size_t kBatchRecords = 4096;

// Thrown from the record handler to stop a reading whose consumer has gone.
struct Abandoned {};

// Collects records into batches and queues each full one.
class Batcher {
 public:
  explicit Batcher(BatchQueue& queue) : queue_(queue) {}

  void record(const std::vector<std::string_view>& fields) {
    for (std::string_view field : fields) {
      batch_.text += field;
      batch_.field_ends.push_back(batch_.text.size());
    }
    batch_.record_ends.push_back(batch_.field_ends.size());
    if (batch_.text.size() >= kBatchBytes || batch_.field_ends.size() >= kBatchFields ||
        batch_.records() >= kBatchRecords)
      send();
  }

  void sheet(const SheetInfo& info) {
    if (!batch_.empty() || batch_.sheet_start) send();
    batch_.sheet = info.number;
    batch_.sheet_start = true;
  }

  void end() {
    if (!batch_.empty() || batch_.sheet_start) send();
  }

 private:
  // The next batch is sized like the last, so that filling it copies nothing.
  void send() {
    RecordBatch next;
    next.sheet = batch_.sheet;
    next.text.reserve(batch_.text.size());
    next.field_ends.reserve(batch_.field_ends.size());
    next.record_ends.reserve(batch_.record_ends.size());
    if (!queue_.push(std::exchange(batch_, std::move(next)))) throw Abandoned{};
  }

  BatchQueue& queue_;
  RecordBatch batch_;
};

}  // namespace

bool BatchQueue::push(RecordBatch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return abandoned_ || batches_.size() < kDepth; });
  if (abandoned_) return false;
  batches_.push_back(std::move(batch));
  changed_.notify_all();
  return true;
}

std::optional<RecordBatch> BatchQueue::pop(const std::function<void()>& whileWaiting) {
  std::unique_lock lock(mutex_);
  // A reader may take long to hand over a batch (a sheet of rows left out): the wait is
  // cut every 50 ms for `whileWaiting`.
  while (!changed_.wait_for(lock, std::chrono::milliseconds(50),
                            [&] { return finished_ || !batches_.empty(); })) {
    lock.unlock();
    whileWaiting();
    lock.lock();
  }
  if (batches_.empty()) {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::nullopt;
  }
  RecordBatch batch = std::move(batches_.front());
  batches_.pop_front();
  changed_.notify_all();
  return batch;
}

void BatchQueue::finish(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  failure_ = std::move(failure);
  changed_.notify_all();
}

void BatchQueue::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  batches_.clear();
  changed_.notify_all();
}

RecordStream::RecordStream(Source source, ConverterOptions options, SheetChoice sheet)
    : source_(std::move(source)) {
  options.stop = stop_.get_token();
  {
    GilReleased released;
    book_ = source_.open(std::move(options));
  }
  reader_ = std::thread([this, sheet = std::move(sheet)] { read(sheet); });
}

RecordStream::~RecordStream() {
  stop_.request_stop();
  queue_.abandon();
  GilReleased released;  // the reader never takes the GIL, but Python threads may
  reader_.join();
}

// The records before a failure are handed over first, as a CSV output keeps them.
void RecordStream::read(const SheetChoice& sheet) {
  Batcher batcher(queue_);
  try {
    book_->readRecords(
        sheet, [&](const std::vector<std::string_view>& fields) { batcher.record(fields); },
        [&](const SheetInfo& info) { batcher.sheet(info); });
    batcher.end();
    queue_.finish(nullptr);
  } catch (const Abandoned&) {
    queue_.finish(nullptr);
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    try {
      batcher.end();
    } catch (const Abandoned&) {
    }
    queue_.finish(failure);
  }
}

namespace {

void runSignalHandlers() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace

// The signal handlers run after each batch and while the wait for one is long: a
// KeyboardInterrupt leaves the stream to its destructor, which stops the reader.
std::optional<RecordBatch> RecordStream::take() {
  std::optional<RecordBatch> batch;
  {
    GilReleased released;
    batch = queue_.pop([] {
      GilHeld held;
      runSignalHandlers();
    });
  }
  runSignalHandlers();
  return batch;
}

py::tuple RecordStream::next() {
  std::optional<RecordBatch> batch = take();
  if (!batch) throw py::stop_iteration();
  if (batch->sheet_start) texts_.startSheet();
  return py::make_tuple(batch->sheet, batch->sheet_start, recordsOf(*batch));
}

// Each list goes into `records` before it gets a field, so that a failure part way leaves
// every field's reference where the settling finds it before the lists are let go.
py::list RecordStream::recordsOf(const RecordBatch& batch) {
  py::list records(batch.records());
  SettledOnExit settled(texts_);
  std::size_t field = 0, start = 0;
  for (std::size_t r = 0; r < batch.records(); ++r) {
    std::size_t endField = batch.record_ends[r];
    PyObject* fields = PyList_New(static_cast<Py_ssize_t>(endField - field));
    if (!fields) throw py::error_already_set();
    PyList_SET_ITEM(records.ptr(), static_cast<Py_ssize_t>(r), fields);
    for (std::size_t i = 0; field < endField; ++field, ++i) {
      std::size_t end = batch.field_ends[field];
      PyObject* text = texts_.text(i, std::string_view(batch.text).substr(start, end - start));
      PyList_SET_ITEM(fields, static_cast<Py_ssize_t>(i), text);
      start = end;
    }
  }
  return records;
}

py::tuple RecordStream::columns(bool header) {
  ColumnBuilder columns(header);
  while (std::optional<RecordBatch> batch = take()) {
    std::size_t field = 0;
    for (std::size_t end_field : batch->record_ends) {
      std::size_t start = field == 0 ? 0 : batch->field_ends[field - 1];
      columns.add(batch->text, start, batch->field_ends.data() + field, end_field - field);
      field = end_field;
    }
  }
  return columns.finish();
}

}  // namespace gridwain::python
