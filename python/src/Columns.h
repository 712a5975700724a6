// A sheet's records as the columns of a DataFrame, built without a list per record: each
// field becomes a str, equal fields of a column often share one, and each column ends
// as one object array, which pandas takes without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gridwain::python {

namespace py = pybind11;

// Reuses the str of a recent equal field: sheets repeat their shared strings, booleans
// and dates, so many fields are found here instead of decoded and allocated again. One
// table for every column, since columns often share texts, and direct-mapped, so its
// size and cost stay fixed. A hit reads one slot and never the str itself: the slot holds
// the text's bytes (up to kKeyBytes of them) and counts the references it hands out,
// which settle() adds to the str later, so the hot path touches no scattered object.
class TextCache {
 public:
  static constexpr std::size_t kSlots = 32768;  // 2 MiB, allocated at the first lookup
  static constexpr std::size_t kKeyBytes = 48;

  TextCache() = default;
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // A reference to the str holding `bytes` (UTF-8), owned by the caller once settle()
  // has run; `hit` tells whether it was reused.
  PyObject* text(std::string_view bytes, bool& hit);
  // Adds the references handed out since the last call to their str objects. Call it
  // before anything but the caller sees those objects.
  void settle();

 private:
  struct alignas(64) Slot {
    PyObject* text = nullptr;  // one reference of the cache's own
    std::uint32_t owed = 0;    // references handed out and not yet counted
    std::uint8_t size = 0;
    char key[kKeyBytes] = {};
  };

  static void settle(Slot& slot);

  std::vector<Slot> slots_;
};

// Whether a column's fields repeat enough to be worth looking up: after one round of
// lookups, a column that seldom hit (numbers, ids) decodes directly, since a miss costs
// more than decoding.
class Repeats {
 public:
  static constexpr std::size_t kRound = 4096;

  bool worthLooking() const { return useful_; }
  void count(bool hit);

 private:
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

  void push(PyObject* text);  // takes over the reference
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
  PyObject* field(std::size_t column, std::string_view bytes);  // a new reference
  void widen(std::size_t width);

  bool header_;
  py::object names_ = py::none();
  py::str empty_{""};
  std::size_t records_ = 0;
  std::vector<Column> columns_;
  std::vector<Repeats> repeats_;
  TextCache cache_;  // after the columns: it settles their references before they go
};

}  // namespace gridwain::python
