// A sheet's records as the columns of a DataFrame, built without a list per record: each
// field becomes a str, equal fields of a column often share one, and each column ends
// as one object array, which pandas takes without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "FieldTexts.h"
#include "base/GrowableArray.h"

namespace gridwain::python {

namespace py = pybind11;

// One column's str objects, owned: grown by remapping pages rather than copying, on huge
// pages where the system gives them, and handed over to numpy whole at the end.
class Column {
 public:
  Column() = default;
  Column(std::size_t size, PyObject* text);  // `size` references to `text`
  ~Column();
  Column(Column&& other) noexcept = default;
  Column& operator=(Column&& other) noexcept;
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  void push(PyObject* text);  // takes over the reference, even when it fails
  // A 1-D object array over the cells, which owns them from now on.
  static py::array toArray(Column column);

 private:
  GrowableArray<PyObject*> cells_;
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
  FieldTexts texts_;  // after the columns: it settles their references before they go
};

}  // namespace gridwain::python
