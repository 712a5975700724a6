#include "Columns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "Text.h"

namespace gridwain::python {

namespace {

bool isAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (char byte : bytes)
    any |= static_cast<unsigned char>(byte);
  return any < 0x80;
}

bool holds(PyObject* text, std::string_view bytes) {
  return PyUnicode_IS_COMPACT_ASCII(text) &&
         static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)) == bytes.size() &&
         std::memcmp(PyUnicode_DATA(text), bytes.data(), bytes.size()) == 0;
}

}  // namespace

py::object TextCache::text(std::string_view bytes) {
  if (!useful_ || !isAscii(bytes)) return decodeUtf8(bytes);
  py::object& slot = slotOf(bytes);
  bool hit = slot && holds(slot.ptr(), bytes);
  if (!hit) slot = decodeUtf8(bytes);
  py::object text = slot;
  judge(hit);
  return text;
}

void TextCache::judge(bool hit) {
  hits_ += hit ? 1 : 0;
  if (++lookups_ < kRound) return;
  useful_ = hits_ >= kRound / 8;
  if (!useful_) slots_ = {};
}

py::object& TextCache::slotOf(std::string_view bytes) {
  if (slots_.empty()) slots_.resize(kSlots);
  return slots_[std::hash<std::string_view>{}(bytes) % kSlots];
}

Column::Column(std::size_t size, PyObject* text) {
  for (std::size_t i = 0; i < size; ++i)
    push(py::reinterpret_borrow<py::object>(text));
}

Column::~Column() {
  for (std::size_t i = 0; i < size_; ++i)
    Py_DECREF(cells_[i]);
  std::free(cells_);
}

Column::Column(Column&& other) noexcept
    : cells_(std::exchange(other.cells_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Column& Column::operator=(Column&& other) noexcept {
  std::swap(cells_, other.cells_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

void Column::push(py::object text) {
  if (size_ == capacity_) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1024);
    void* grown = std::realloc(cells_, capacity * sizeof(PyObject*));
    if (!grown) throw std::bad_alloc();
    cells_ = static_cast<PyObject**>(grown);
    capacity_ = capacity;
  }
  cells_[size_++] = text.release().ptr();
}

py::array Column::toArray(Column column) {
  std::size_t size = column.size_;
  if (size == 0) column.push(py::none());  // numpy needs a buffer; the array does not show it
  auto owner = std::make_unique<Column>(std::move(column));
  PyObject** cells = owner->cells_;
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
  for (std::size_t i = 0; i < count; start = ends[i++])
    columns_[i].push(caches_[i].text(text.substr(start, ends[i] - start)));
  for (std::size_t i = count; i < columns_.size(); ++i)
    columns_[i].push(empty_);
  ++records_;
}

void ColumnBuilder::widen(std::size_t width) {
  for (; columns_.size() < width; caches_.emplace_back())
    columns_.emplace_back(records_, empty_.ptr());
}

py::tuple ColumnBuilder::finish() {
  if (!names_.is_none()) {
    py::list names = py::reinterpret_borrow<py::list>(names_);
    widen(names.size());
    for (std::size_t i = names.size(); i < columns_.size(); ++i)
      names.append(empty_);
  }
  py::list arrays;
  for (Column& column : columns_)
    arrays.append(Column::toArray(std::move(column)));
  return py::make_tuple(names_, arrays);
}

}  // namespace gridwain::python
