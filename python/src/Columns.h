// A sheet's records as the columns of a DataFrame, built without a list per record: each
// field becomes a str, equal fields of a column often share one, and each column ends
// as one object array, which pandas takes without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace gridwain::python {

namespace py = pybind11;

// Reuses the str of a recent equal field of the same column: sheets repeat their shared
// strings, booleans and dates, so many fields are found here instead of decoded
// and allocated again. Direct-mapped, so its size and cost stay fixed; a column whose
// fields seldom repeat (numbers, ids) stops looking after one round, since a miss costs
// more than decoding.
class TextCache {
 public:
  static constexpr std::size_t kSlots = 16384;  // 128 KiB a column
  static constexpr std::size_t kRound = 4096;   // lookups before the hits are judged

  // A new reference to the str holding `bytes` (UTF-8).
  py::object text(std::string_view bytes);

 private:
  py::object& slotOf(std::string_view bytes);
  // Counts a lookup; after the first round, a column that seldom hit stops looking.
  void judge(bool hit);

  std::vector<py::object> slots_;  // ASCII str only: their bytes are at hand to compare
  std::size_t lookups_ = 0;
  std::size_t hits_ = 0;
  bool useful_ = true;
};

// One column's str objects, owned: grown with realloc, which moves large blocks by
// remapping pages rather than copying, and handed over to numpy whole at the end.
class Column {
 public:
  Column() = default;
  Column(std::size_t size, PyObject* text);  // `size` references to `text`
  ~Column();
  Column(Column&& other) noexcept;
  Column& operator=(Column&& other) noexcept;
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  void push(py::object text);
  // A 1-D object array over the cells, which owns them from now on.
  static py::array toArray(Column column);

 private:
  PyObject** cells_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Records in, columns out. A record wider than those before adds columns that hold ""
// for the earlier records; a narrower one gets "" in the columns it lacks.
class ColumnBuilder {
 public:
  // With `header`, the first record names the columns instead of joining them.
  explicit ColumnBuilder(bool header) : header_(header) {}

  // One record: its fields' texts end to end in `text`, each ending at `ends[i]`
  // (offsets from `start`, the end of the record before).
  void add(std::string_view text, std::size_t start, const std::size_t* ends, std::size_t count);

  // (names, columns): the header record padded with "" to the columns' count, or None;
  // and a list of one object array of str per column, each as long as the records.
  py::tuple finish();

 private:
  void widen(std::size_t width);

  bool header_;
  py::object names_ = py::none();
  py::str empty_{""};
  std::size_t records_ = 0;
  std::vector<Column> columns_;
  std::vector<TextCache> caches_;
};

}  // namespace gridwain::python
