#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gridwain {

// Short texts packed end to end in one buffer and named by 8-byte references: a table of
// a few hundred thousand names costs their bytes, not a string object and an allocation
// each. A reference can also stand for no text at all.
class PackedTexts {
 public:
  struct Ref {
    std::uint32_t at = 0;
    std::uint32_t size = kAbsent;
  };

  // Throws DataError once the texts would pass 4 GiB, which 32-bit references cannot name.
  Ref add(std::optional<std::string_view> text);
  std::optional<std::string_view> get(Ref ref) const {
    if (ref.size == kAbsent) return std::nullopt;
    return std::string_view(text_).substr(ref.at, ref.size);
  }
  std::optional<std::string> copy(Ref ref) const {
    if (auto text = get(ref)) return std::string(*text);
    return std::nullopt;
  }
  // The bytes held.
  std::size_t bytes() const { return text_.size(); }

 private:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  std::string text_;
};

}  // namespace gridwain
