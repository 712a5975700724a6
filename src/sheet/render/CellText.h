#pragma once

#include <string>
#include <string_view>

namespace gridwain {

// The text a cell shows: bytes of its own, or a view into a table that outlives the row
// (a shared string stays in the string table until the conversion ends), so that a
// string goes from the table straight into the output instead of through a copy.
class CellText {
 public:
  std::string_view view() const { return referred_ ? shared_ : std::string_view(owned_); }
  bool empty() const { return view().empty(); }
  // The bytes it holds of its own (none for a view), which count against the bounds.
  std::size_t ownedSize() const { return referred_ ? 0 : owned_.size(); }
  // Shows `text` from now on without copying it: it must outlive the row, and to be
  // shown by other cells too (a merged range's anchor) the sheet's conversion.
  void refer(std::string_view text) {
    shared_ = text;
    referred_ = true;
  }
  // The text's own bytes, to change them: a view is copied in first.
  std::string& owned() {
    if (referred_) {
      owned_.assign(shared_);
      referred_ = false;
    }
    return owned_;
  }
  void assign(std::string_view text) {
    owned_.assign(text);
    referred_ = false;
  }
  // Shows what `other` shows: the same view, or a copy of its bytes alone (not the spare
  // ones it keeps for reuse).
  void assign(const CellText& other) {
    if (other.referred_)
      refer(other.shared_);
    else
      assign(other.view());
  }
  // Takes the bytes of `text` as its own, leaving its old ones there.
  void take(std::string& text) {
    owned_.swap(text);
    referred_ = false;
  }
  void clear() {
    owned_.clear();
    referred_ = false;
  }
  void swap(CellText& other) noexcept {
    owned_.swap(other.owned_);
    std::swap(shared_, other.shared_);
    std::swap(referred_, other.referred_);
  }

 private:
  std::string owned_;  // its capacity is reused from row to row
  std::string_view shared_;
  bool referred_ = false;
};

}  // namespace gridwain
