#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gridwain {

// A PCRE2 pattern compiled once (JIT where available) and matched many times.
// Matching follows the usual Perl rules: "." does not match a line feed, and "$" also
// matches before a final line feed.
class Regex {
 public:
  // Throws DataError naming the pattern when it does not compile.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&&) = delete;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Whether the pattern matches at the very start of `subject`.
  bool matchesAtStart(std::string_view subject) const;
  // Start and end of the first match anywhere in `subject`.
  std::optional<std::pair<std::size_t, std::size_t>> search(std::string_view subject) const;

 private:
  int run(std::string_view subject, unsigned options) const;

  void* code_;       // pcre2_code*
  void* matchData_;  // pcre2_match_data*, reused by every match
};

}  // namespace gridwain
