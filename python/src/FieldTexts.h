// Python str objects for the fields of a sheet's records, reused where a column repeats
// itself, for rows() and to_pandas().
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gridwain::python {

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
  // before anything but the caller sees those objects, or lets one go.
  void settle();

 private:
  struct alignas(64) Slot {
    PyObject* text = nullptr;  // one reference of the cache's own
    std::uint32_t owed = 0;    // references handed out and not yet counted
    bool listed = false;       // in owing_
    std::uint8_t size = 0;
    char key[kKeyBytes] = {};
  };

  static void settle(Slot& slot);

  std::vector<Slot> slots_;
  std::vector<Slot*> owing_;  // the slots that handed out references since settle()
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

// The str of each field: looked up in one cache for the columns that repeat, decoded
// for the others.
class FieldTexts {
 public:
  // A reference to the str of a field of column `column` (from 0), owned by the caller
  // once settle() has run.
  PyObject* text(std::size_t column, std::string_view bytes);
  void settle() { cache_.settle(); }
  // Columns of the next sheet are judged afresh.
  void startSheet() { repeats_.clear(); }

 private:
  std::vector<Repeats> repeats_;
  TextCache cache_;
};

// Settles `texts` when it goes out of scope: declared after the containers that hold its
// texts, so that a failure that unwinds them finds every reference counted.
class SettledOnExit {
 public:
  explicit SettledOnExit(FieldTexts& texts) : texts_(texts) {}
  ~SettledOnExit() { texts_.settle(); }
  SettledOnExit(const SettledOnExit&) = delete;
  SettledOnExit& operator=(const SettledOnExit&) = delete;

 private:
  FieldTexts& texts_;
};

}  // namespace gridwain::python
