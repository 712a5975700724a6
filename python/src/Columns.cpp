/*
 * Builds one array of str per column from records that arrive one at a time. ColumnBuilder::add
 * puts one str into every column for each record, so the columns stay equally long, and finish()
 * hands their cells to numpy without copying. The str objects from texts_ carry references that
 * are not counted until settle(), so finish() settles before it makes an array.
 */
#include "Columns.h"

#include <memory>
#include <utility>

#include "Text.h"

namespace gridwain::python {

Column::Column(std::size_t size, PyObject* text) {
  for (std::size_t i = 0; i < size; ++i)
    push(py::reinterpret_borrow<py::object>(text).release().ptr());
}

Column::~Column() {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    Py_DECREF(cells_[i]);
}

// The old cells move to `other`, whose destructor drops their references.
Column& Column::operator=(Column&& other) noexcept {
  std::swap(cells_, other.cells_);
  return *this;
}

void Column::push(PyObject* text) {
  try {
    cells_.push_back(text);
  } catch (...) {
    Py_DECREF(text);
    throw;
  }
}

py::array Column::toArray(Column column) {
  std::size_t size = column.cells_.size();
  if (size == 0)
    column.push(py::none().release().ptr());  // numpy needs a buffer; the array does not show it
  // The unique_ptr keeps the cells until the capsule exists, so a throw in between still frees
  // them.
  auto owner = std::make_unique<Column>(std::move(column));
  PyObject** cells = owner->cells_.data();
  py::capsule base(owner.get(), [](void* held) { delete static_cast<Column*>(held); });
  owner.release();  // the capsule's now, and so the array's
  return py::array(py::dtype("object"), {size}, {sizeof(PyObject*)}, cells, base);
}

void ColumnBuilder::add(std::string_view text, std::size_t start, const std::size_t* ends,
                        std::size_t count) {
  if (header_ && names_.is_none()) {
    py::list names(count);
    for (std::size_t i = 0; i < count; start = ends[i++])
      names[i] = decodeUtf8(text.substr(start, ends[i] - start));
    names_ = std::move(names);
    return;
  }
  widen(count);
  // With start 10 and ends {12, 12, 15}, the fields have 2, 0 and 3 bytes.
  for (std::size_t i = 0; i < count; start = ends[i++])
    columns_[i].push(texts_.text(i, text.substr(start, ends[i] - start)));
  for (std::size_t i = count; i < columns_.size(); ++i)
    columns_[i].push(py::object(empty_).release().ptr());
  // Counted last: widen() above needs the number of earlier records.
  ++records_;
}

void ColumnBuilder::widen(std::size_t width) {
  while (columns_.size() < width)
    columns_.emplace_back(records_, empty_.ptr());
}

py::tuple ColumnBuilder::finish() {
  if (!names_.is_none()) {
    py::list names = py::reinterpret_borrow<py::list>(names_);
    widen(names.size());
    for (std::size_t i = names.size(); i < columns_.size(); ++i)
      names.append(empty_);
  }
  texts_.settle();
  py::list arrays;
  for (Column& column : columns_)
    arrays.append(Column::toArray(std::move(column)));
  return py::make_tuple(names_, arrays);
}

}  // namespace gridwain::python
