#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gridwain {

// The values of a parsed command line by key, defaults included. Asking for a key the
// command does not have, or as the wrong kind, is a programming error (std::logic_error).
class ParsedArguments {
 public:
  using Value = std::variant<bool, std::optional<std::string>, std::vector<std::string>, int>;

  void set(const std::string& key, Value value);

  bool flag(std::string_view key) const;
  const std::optional<std::string>& value(std::string_view key) const;
  const std::vector<std::string>& list(std::string_view key) const;
  int integer(std::string_view key) const;

 private:
  template <class T>
  const T& get(std::string_view key) const;

  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace gridwain
