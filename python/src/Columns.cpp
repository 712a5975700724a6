#include "Columns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "Text.h"

namespace gridwain::python {

namespace {

// Every byte counts: texts that differ in one middle digit ("item 1203 north") are common.
std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t hash = bytes.size() * 0x9E3779B97F4A7C15ULL;
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  return hash;
}

}  // namespace

TextCache::~TextCache() {
  for (Slot& slot : slots_) {
    settle(slot);
    Py_XDECREF(slot.text);
  }
}

PyObject* TextCache::text(std::string_view bytes, bool& hit) {
  hit = false;
  if (bytes.size() > kKeyBytes) return decodeUtf8(bytes).release().ptr();
  if (slots_.empty()) slots_.resize(kSlots);
  Slot& slot = slots_[hashOf(bytes) % kSlots];
  hit = slot.text && slot.size == bytes.size() &&
        std::memcmp(slot.key, bytes.data(), bytes.size()) == 0;
  if (!hit) {
    settle(slot);
    Py_XDECREF(slot.text);
    slot.text = nullptr;  // decoding may fail, and the slot must not keep a freed str
    slot.text = decodeUtf8(bytes).release().ptr();
    slot.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(slot.key, bytes.data(), bytes.size());
  }
  if (++slot.owed == UINT32_MAX) settle(slot);
  return slot.text;
}

void TextCache::settle() {
  for (Slot& slot : slots_)
    settle(slot);
}

void TextCache::settle(Slot& slot) {
  for (; slot.owed > 0; --slot.owed)
    Py_INCREF(slot.text);
}

void Repeats::count(bool hit) {
  hits_ += hit ? 1 : 0;
  if (++lookups_ == kRound) useful_ = hits_ >= kRound / 8;
}

Column::Column(std::size_t size, PyObject* text) {
  for (std::size_t i = 0; i < size; ++i)
    push(py::reinterpret_borrow<py::object>(text).release().ptr());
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

void Column::push(PyObject* text) {
  if (size_ == capacity_) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1024);
    void* grown = std::realloc(cells_, capacity * sizeof(PyObject*));
    if (!grown) throw std::bad_alloc();
    cells_ = static_cast<PyObject**>(grown);
    capacity_ = capacity;
  }
  cells_[size_++] = text;
}

py::array Column::toArray(Column column) {
  std::size_t size = column.size_;
  if (size == 0)
    column.push(py::none().release().ptr());  // numpy needs a buffer; the array does not show it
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
    columns_[i].push(field(i, text.substr(start, ends[i] - start)));
  for (std::size_t i = count; i < columns_.size(); ++i)
    columns_[i].push(py::object(empty_).release().ptr());
  ++records_;
}

PyObject* ColumnBuilder::field(std::size_t column, std::string_view bytes) {
  Repeats& repeats = repeats_[column];
  if (!repeats.worthLooking()) return decodeUtf8(bytes).release().ptr();
  bool hit = false;
  PyObject* text = cache_.text(bytes, hit);
  repeats.count(hit);
  return text;
}

void ColumnBuilder::widen(std::size_t width) {
  for (; columns_.size() < width; repeats_.emplace_back())
    columns_.emplace_back(records_, empty_.ptr());
}

py::tuple ColumnBuilder::finish() {
  if (!names_.is_none()) {
    py::list names = py::reinterpret_borrow<py::list>(names_);
    widen(names.size());
    for (std::size_t i = names.size(); i < columns_.size(); ++i)
      names.append(empty_);
  }
  cache_.settle();
  py::list arrays;
  for (Column& column : columns_)
    arrays.append(Column::toArray(std::move(column)));
  return py::make_tuple(names_, arrays);
}

}  // namespace gridwain::python
