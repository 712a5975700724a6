#include "options/ParsedArguments.h"

#include <stdexcept>

namespace gridwain {

void ParsedArguments::set(const std::string& key, Value value) {
  values_[key] = std::move(value);
}

template <class T>
const T& ParsedArguments::get(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end())
    throw std::logic_error("no command-line value named " + std::string(key));
  const T* value = std::get_if<T>(&found->second);
  if (!value)
    throw std::logic_error("the command-line value " + std::string(key) + " is of another kind");
  return *value;
}

bool ParsedArguments::flag(std::string_view key) const {
  return get<bool>(key);
}

const std::optional<std::string>& ParsedArguments::value(std::string_view key) const {
  return get<std::optional<std::string>>(key);
}

const std::vector<std::string>& ParsedArguments::list(std::string_view key) const {
  return get<std::vector<std::string>>(key);
}

int ParsedArguments::integer(std::string_view key) const {
  return get<int>(key);
}

}  // namespace gridwain
