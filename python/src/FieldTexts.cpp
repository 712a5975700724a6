/*
 * Supplies the str for each field, either from a shared cache or freshly decoded. FieldTexts asks
 * the column's Repeats which way to go and reports each lookup back to it. Cached references are
 * only noted in slot.owed, so a str's real count is too low until settle() runs.
 */
#include "FieldTexts.h"

#include <algorithm>
#include <cstring>

#include "Text.h"

namespace gridwain::python {

namespace {

// Every byte counts: texts that differ in one middle digit ("item 1203 north") are common.
std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t hash = bytes.size() * 0x9E3779B97F4A7C15ULL;
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    std::uint64_t word = 0;
    // The last word is padded with zeros: 10 bytes are read as 8 and then 2.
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
    // Containers may still hold the old str, so what it is owed must be counted before the cache
    // drops its own reference.
    settle(slot);
    Py_XDECREF(slot.text);
    slot.text = nullptr;  // decoding may fail, and the slot must not keep a freed str
    slot.text = decodeUtf8(bytes).release().ptr();
    slot.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(slot.key, bytes.data(), bytes.size());
  }
  if (!slot.listed) {
    owing_.push_back(&slot);
    slot.listed = true;
  }
  // Settles before the 32-bit count could wrap to 0 and lose references.
  if (++slot.owed == UINT32_MAX) settle(slot);
  return slot.text;
}

void TextCache::settle() {
  for (Slot* slot : owing_) {
    settle(*slot);
    slot->listed = false;
  }
  owing_.clear();
}

void TextCache::settle(Slot& slot) {
  for (; slot.owed > 0; --slot.owed)
    Py_INCREF(slot.text);
}

void Repeats::count(bool hit) {
  hits_ += hit ? 1 : 0;
  // Judged once, at lookup 4096: 512 hits or more keep the column on the cache.
  if (++lookups_ == kRound) useful_ = hits_ >= kRound / 8;
}

PyObject* FieldTexts::text(std::size_t column, std::string_view bytes) {
  if (column >= repeats_.size()) repeats_.resize(column + 1);
  Repeats& repeats = repeats_[column];
  if (!repeats.worthLooking()) return decodeUtf8(bytes).release().ptr();
  bool hit = false;
  PyObject* text = cache_.text(bytes, hit);
  repeats.count(hit);
  return text;
}

}  // namespace gridwain::python
