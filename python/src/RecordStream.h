// A sheet's records for Python: read on a thread of their own without the GIL, handed
// over in batches through a short queue, so that parsing and building Python lists
// overlap and memory stays at a few batches whatever the sheet's size.
#pragma once

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "FieldTexts.h"
#include "Workbooks.h"
#include "gridwain/gridwain.h"

namespace gridwain::python {

namespace py = pybind11;

// Records of one sheet, their fields' texts end to end.
struct RecordBatch {
  int sheet = 0;             // the sheet's number
  bool sheet_start = false;  // the first batch of the sheet, sent even when it is empty
  std::string text;
  std::vector<std::size_t> field_ends;   // where each field's text ends
  std::vector<std::size_t> record_ends;  // how many fields end with each record

  bool empty() const { return record_ends.empty(); }
  std::size_t records() const { return record_ends.size(); }
};

// Batches from the reading thread to the Python thread, at most kDepth waiting.
class BatchQueue {
 public:
  static constexpr std::size_t kDepth = 2;

  // Waits for room; false when the reader was abandoned.
  bool push(RecordBatch batch);
  // Waits for a batch (call without the GIL); none after the last, or the failure that
  // ended the reading. `whileWaiting` runs every 50 ms of a wait, and may throw.
  std::optional<RecordBatch> pop(const std::function<void()>& whileWaiting);
  void finish(std::exception_ptr failure);
  void abandon();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RecordBatch> batches_;
  bool finished_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
};

// The iterator behind rows(), read_all() and to_pandas(): each step is one batch.
class RecordStream {
 public:
  // `sheet` is a name or a number, 0 or less for every sheet the options select.
  RecordStream(Source source, ConverterOptions options, SheetChoice sheet);
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // The next batch as (sheet number, starts the sheet, list of records, each a list of
  // str); StopIteration after the last.
  py::tuple next();
  // Every record that is left as columns: ColumnBuilder::finish's (names, cells).
  py::tuple columns(bool header);

 private:
  void read(const SheetChoice& sheet);
  std::optional<RecordBatch> take();
  // The batch's records as lists of str.
  py::list recordsOf(const RecordBatch& batch);

  Source source_;  // the workbook's bytes, when held in memory, outlive the reading
  // Stops the reading when the stream is let go before its end: a reader that hands over
  // nothing for long (rows left out) would not see the queue abandoned.
  std::stop_source stop_;
  std::unique_ptr<Gridwain> book_;
  BatchQueue queue_;
  std::thread reader_;
  FieldTexts texts_;  // for the records of next(), reused from batch to batch
};

}  // namespace gridwain::python
